/*
 * Finds the English wording for a fault that an image reader reports in Japanese. A constant table
 * pairs each Japanese text with its translation, and english_image_fault searches it from the top
 * for the text it is given. The rows are grouped under the image formats, with texts shared by
 * several formats first, but the search ignores the groups and does not ask which format was read.
 * A text without a row gives an empty result, which leaves the choice of wording to the caller.
 */
#include "driver/image_faults.h"

namespace {

// One row of the table. Both sides are whole, fixed sentences with no place for a number or a
// name, which is why a plain comparison is enough to find the row.
struct ImageFault {
  // This is the search key and has to agree byte for byte with the reported text. Width matters:
  // the full-width letters of "ＣＲＣ" take nine bytes in UTF-8 and plain "CRC" takes three, so one
  // never matches the other. If the wording of a fault changes, its row has to change with it, or
  // the translation is no longer found.
  std::string_view system;  // as the reader holds it, in UTF-8
  // A phrase without a capital, a full stop or a line end, so that it can stand inside a longer
  // message.
  EnglishText english;
};

// tests/dist/image_faults_test.sh holds it to every text of images/ and to the Japanese catalog.
constexpr ImageFault image_faults[] = {
    // several formats
    {"面の数が範囲外です", english("the number of sides is out of range")},
    {"ヘッドの値が範囲外です", english("a head number is out of range")},
    {"ヘッダがファイルの終わりを越えています", english("the header runs past the end of the file")},
    {"セクタサイズコードが範囲外です", english("a sector size code is out of range")},
    {"同じＩＤのセクタが二つあります", english("two sectors of a track have the same ID")},
    {"セクタがトラックの終わりを越えています", english("a sector runs past the end of its track")},
    {"同じトラックが二つあります", english("the image holds a track twice")},
    {"トラックのセクタが255を越えています", english("a track holds more than 255 sectors")},
    {"トラックのセクタデータが64KBを越えています", english("a track's sector data exceed 64 KB")},
    // D88
    {"ディスクサイズがファイルの大きさを越えています", english("the disk size is larger than the file")},
    {"トラックのオフセットがディスクの外を指しています", english("a track offset points outside the disk")},
    {"トラックのオフセットがヘッダの中を指しています", english("a track offset points into the header")},
    {"削除データマークの値が不明です", english("a deleted data mark value is not known")},
    {"セクタの状態が不明です", english("a sector status is not known")},
    {"二つのトラックのオフセットが同じです", english("two tracks have the same offset")},
    // CPC DSK
    {"ディスク情報ブロックがファイルの終わりを越えています", english("the disc information block runs past the end of the file")},
    {"トラック数が多すぎます", english("too many tracks")},
    {"トラックの長さが範囲外です", english("a track length is out of range")},
    {"トラックがファイルの終わりを越えています", english("a track runs past the end of the file")},
    {"トラック情報ブロックがありません", english("a track information block is missing")},
    {"セクタ数が多すぎます", english("too many sectors in a track")},
    {"データレートが範囲外です", english("a data rate is out of range")},
    {"記録方式が範囲外です", english("a recording mode is out of range")},
    // HFE
    {"HFEの版が不明です", english("the HFE revision is not known")},
    {"トラック表がファイルの終わりを越えています", english("the track list runs past the end of the file")},
    {"トラックデータがファイルの終わりを越えています", english("track data runs past the end of the file")},
    {"HFEの命令が不明です", english("an HFE opcode is not known")},
    {"スキップするビット数が範囲外です", english("a count of bits to skip is out of range")},
    {"シリンダの数が多すぎます", english("too many cylinders")},
    {"二つのシリンダが同じトラックデータを指しています", english("two cylinders point at the same track data")},
    // IMD
    {"ヘッダの終わりを示す1Ahがありません", english("the 1Ah that ends the header is missing")},
    {"トラックレコードがファイルの終わりを越えています", english("a track record runs past the end of the file")},
    {"モードが範囲外です", english("a mode is out of range")},
    {"セクタ長が範囲外です", english("a sector length is out of range")},
    {"セクタデータの種類が範囲外です", english("a sector data type is out of range")},
    // KryoFlux
    {"ブロックがファイルの終わりで切れています", english("a block is cut short by the end of the file")},
    {"OOBブロックの種類が不明です", english("an OOB block type is not known")},
    {"OOBブロックの長さが種類と合いません", english("an OOB block length does not fit its type")},
    {"ストリーム位置が合いません", english("a stream position does not match")},
    {"ストリームの終わりがありません", english("the end of the stream is missing")},
    {"ストリームファイルが大きすぎます", english("a stream file is too large")},
    {"ストリームファイルを読めません", english("a stream file cannot be read")},
    // SCP
    {"周回数が0です", english("the number of revolutions is 0")},
    {"フラックスの語長が16ビットではありません", english("the flux word width is not 16 bits")},
    {"拡張形式のSCPは読めません", english("extended SCP images cannot be read")},
    {"トラックの範囲が不正です", english("the track range is not valid")},
    {"トラックのオフセットがファイルの外を指しています", english("a track offset points outside the file")},
    {"トラックヘッダが表と合いません", english("a track header does not match the table")},
    {"フラックスデータがファイルの終わりを越えています", english("flux data runs past the end of the file")},
    {"二つの周回が同じフラックスデータを指しています", english("two revolutions point at the same flux data")},
    // flux decoding
    {"トラックのセクタが多すぎます", english("a track holds too many sector IDs")},
    // Teledisk
    {"ヘッダのＣＲＣが合いません", english("the header CRC does not match")},
    {"データレートの値が不明です", english("the data rate value is not known")},
    {"コメントのＣＲＣが合いません", english("the comment CRC does not match")},
    {"コメントがイメージの終わりを越えています", english("the comment runs past the end of the image")},
    {"イメージの終わりを示すトラックヘッダがありません", english("the track header that ends the image is missing")},
    {"トラックヘッダがイメージの終わりを越えています", english("a track header runs past the end of the image")},
    {"トラックヘッダのＣＲＣが合いません", english("a track header CRC does not match")},
    {"セクタヘッダがイメージの終わりを越えています", english("a sector header runs past the end of the image")},
    {"セクタのフラグの値が不明です", english("a sector flags value is not known")},
    {"セクタデータがイメージの終わりを越えています", english("sector data runs past the end of the image")},
    {"データブロックの長さがセクタ長と合いません", english("a data block length does not fit the sector length")},
    {"データの記録方式が不明です", english("a data encoding method is not known")},
    {"繰り返しの指定がデータブロックの終わりを越えています", english("a repetition runs past the end of its data block")},
    {"繰り返しの単位が不明です", english("a repetition unit is not known")},
    {"展開したデータがセクタ長と合いません", english("the expanded data does not fit the sector length")},
    {"セクタのＣＲＣが合いません", english("a sector CRC does not match")},
    {"展開したデータが16MBを越えています", english("the expanded data is larger than 16 MB")},
    {"Teledisk 2.0 より前の高度圧縮には対応していません",
     english("advanced compression of Teledisk before 2.0 is not supported")},
    {"分割されたイメージの2番目以降のファイルには対応していません",
     english("the second and later files of a split image are not supported")},
};

}  // namespace

// The argument must be UTF-8, like the keys, and is only read during the call. For "周回数が0です" the
// result is "the number of revolutions is 0"; the same text with a full-width "０" finds nothing.
std::optional<EnglishText> english_image_fault(std::string_view utf8) {
  // The first equal row ends the search, so if a text were entered twice, the later row would
  // never be reached. The order of the rows otherwise has no effect on the result.
  for (const ImageFault& fault : image_faults)
    if (fault.system == utf8) return fault.english;
  // Reached for an empty text too, as no key is empty, and for a text that only contains a key or
  // is part of one. An empty optional keeps "no translation" apart from a translation, so the
  // caller has to test it before use.
  return std::nullopt;
}
