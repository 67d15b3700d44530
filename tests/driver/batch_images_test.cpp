// The images of a batch: folders walked for image files by their extension and for KryoFlux sets,
// hidden entries and the output folder passed over, every image once and sorted by path; and the
// folder each image's files go to, a name taken twice numbered in the order of the paths, a
// folder of an earlier run kept.
#include "driver/batch_images.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host_directory.h"
#include "tests/support/temporary_directory.h"

namespace {

std::vector<std::string> paths_of(const std::vector<BatchImage>& images) {
  std::vector<std::string> paths;
  for (const BatchImage& image : images) paths.push_back(image.path);
  return paths;
}

BatchImage image_at(std::string path) { return {path, {path}, {}, 0}; }

TEST(BatchImages, FoldersAreWalkedForImagesAndKryoFluxSetsEachImageOnceInPathOrder) {
  TemporaryDirectory folder;
  const std::string in = folder / "in";
  for (const char* made : {"in", "in/box", "in/box/deeper", "in/kf", "in/.hidden", "in/out"})
    ::mkdir((folder / made).c_str(), 0755);
  for (const char* file : {"in/a.IMD", "in/b.td0", "in/c.d88", "in/d.d77", "in/e.dsk", "in/f.scp", "in/g.hfe",
                           "in/h.img", "in/i.ima", "in/j.raw", "in/notes.txt", "in/imd", "in/.k.imd",
                           "in/box/a.imd", "in/box/deeper/z.img", "in/.hidden/x.imd", "in/out/y.imd",
                           "in/kf/track00.0.raw", "in/kf/track00.1.raw", "in/kf/track01.0.raw",
                           "in/kf/side_b00.0.raw", "in/kf/side_b00.1.raw"})
    write_file(folder / file, "x");
  ::mkfifo((folder / "in/pipe.imd").c_str(), 0644);
  ::symlink(".", (folder / "in/box/loop").c_str());
  const Result<DirectoryEntry, int> out = path_entry(folder / "in/out");
  ASSERT_TRUE(out);

  const std::vector<BatchImage> images =
      gather_images({in, folder / "in/a.IMD", folder / "missing.imd", in + "/"}, out->identity);
  const std::vector<std::string> expected = {
      in + "/a.IMD", in + "/b.td0", in + "/box/a.imd", in + "/box/deeper/z.img", in + "/c.d88", in + "/d.d77",
      in + "/e.dsk", in + "/f.scp", in + "/g.hfe", in + "/h.img", in + "/i.ima", in + "/j.raw",
      in + "/kf/side_b00.0.raw", in + "/kf/track00.0.raw", folder / "missing.imd",
  };
  EXPECT_EQ(paths_of(images), expected);
  const auto set = std::find_if(images.begin(), images.end(), [&](const BatchImage& image) {
    return image.path == in + "/kf/track00.0.raw";
  });
  ASSERT_NE(set, images.end());
  EXPECT_EQ(set->files, (std::vector<std::string>{in + "/kf/track00.0.raw", in + "/kf/track00.1.raw", in + "/kf/track01.0.raw"}));
  EXPECT_EQ(images.back().files, std::vector<std::string>{folder / "missing.imd"});

  // A stream file named alone is its set, every file of it read.
  const std::vector<BatchImage> one = gather_images({in + "/kf/track01.0.raw"}, std::nullopt);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].path, in + "/kf/track01.0.raw");
  EXPECT_EQ(one[0].files.size(), 3u);

  // A folder that cannot be read stands as an image of its own, with the host's reason.
  if (::geteuid() != 0) {
    ::chmod((folder / "in/box").c_str(), 0);
    const std::vector<BatchImage> closed = gather_images({in + "/box"}, std::nullopt);
    ::chmod((folder / "in/box").c_str(), 0755);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].walk_error, EACCES);
  }
}

TEST(BatchImages, EachImageGetsAFolderOfItsOwnNumberedInPathOrderKeepingEarlierOnes) {
  std::vector<BatchImage> images = {
      image_at("a/disk.imd"),     image_at("a/disk-2.img"),   image_at("b/disk.td0"),
      image_at("c/disk.d88"),     image_at("c/archive.tar.imd"), image_at("c/.imd"),
      image_at("c/noextension"),  image_at("d/caps/track00.0.raw"), image_at("e/caps/track00.0.raw"),
      image_at("f/manifest.jsonl.imd"), image_at("g/kept.imd"),
  };
  // g/kept.imd had the folder "disk" in an earlier run; "taken" is every folder the manifest names.
  name_folders(images, {{"g/kept.imd", "disk"}}, {"manifest.jsonl", "disk", "old"});
  std::vector<std::string> folders;
  for (const BatchImage& image : images) folders.push_back(image.folder);
  const std::vector<std::string> expected = {"disk-2", "disk-2-2", "disk-3", "disk-4", "archive.tar", ".imd",
                                             "noextension", "caps", "caps-2", "manifest.jsonl-2", "disk"};
  EXPECT_EQ(folders, expected);
}

}  // namespace
