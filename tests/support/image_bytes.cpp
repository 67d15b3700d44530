/*
 * Makes damaged copies of images and compares a diskette read back from an image with the one it
 * was written from.
 */
#include "tests/support/image_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/hostile_images.h"

// The image is taken by value, so the caller's stays whole; offset and values together must fit
// inside it, as nothing grows.
std::vector<std::uint8_t> changed(std::vector<std::uint8_t> image, std::size_t offset,
                                  std::initializer_list<std::uint8_t> values) {
  std::copy(values.begin(), values.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  return image;
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> image, std::size_t length) {
  image.resize(length);
  return image;
}

// Changes the lowest bit only, so the byte is sure to differ; the offset must lie inside the
// image.
std::vector<std::uint8_t> flipped(std::vector<std::uint8_t> image, std::size_t offset) {
  image[offset] ^= 1;
  return image;
}

Diskette tracks_of_8kb_sectors(int tracks) { return tracks_of_one_block(static_cast<std::size_t>(tracks), 8, 6); }

// Tracks are paired by index, so the written diskette must already hold them in place order,
// without those the source marks missing. A failed ASSERT ends this function only, not the test
// that called it.
void expect_same_sectors(const Diskette& source, const Diskette& written) {
  std::vector<const DisketteTrack*> tracks = tracks_in_place_order(source);
  std::erase_if(tracks, [](const DisketteTrack* track) { return track->missing; });
  ASSERT_EQ(written.tracks.size(), tracks.size());
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const DisketteTrack& want = *tracks[t];
    const DisketteTrack& got = written.tracks[t];
    SCOPED_TRACE(::testing::Message() << "track " << want.cylinder << "/" << want.head);
    ASSERT_EQ(got.cylinder, want.cylinder);
    ASSERT_EQ(got.head, want.head);
    ASSERT_EQ(got.sectors.size(), want.sectors.size());
    for (std::size_t s = 0; s < want.sectors.size(); ++s) {
      const DisketteSector& a = want.sectors[s];
      const DisketteSector& b = got.sectors[s];
      SCOPED_TRACE(::testing::Message() << "sector " << s << " R" << int{a.id.record});
      EXPECT_EQ(sector_id_key(b.id), sector_id_key(a.id));
      // Density is compared only where the source track says it was recorded.
      if (want.density_recorded) {
        EXPECT_EQ(b.single_density, a.single_density);
      }
      EXPECT_EQ(b.data_unavailable, a.data_unavailable);
      if (a.data_unavailable) continue;  // IMD's type 0 carries no mark
      EXPECT_EQ(b.deleted_data, a.deleted_data);
      EXPECT_EQ(b.data_crc_error, a.data_crc_error);
      // The source's size code sets the length for both sides.
      const std::size_t length = sector_length(a.id.size_code);
      EXPECT_TRUE(sector_bytes(written, b, length) == sector_bytes(source, a, length));
    }
  }
}
