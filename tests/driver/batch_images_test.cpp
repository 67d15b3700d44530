// The images of a batch: folders walked for image files by their extension and for KryoFlux sets,
// hidden entries and the output folder passed over, every image once and sorted by path; and the
// folder each image's files go to, a name taken twice numbered in the order of the paths, a
// folder of an earlier run kept.
#include "driver/batch_images.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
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

// The images the arguments name, all at once, as the batch takes them one by one.
std::vector<BatchImage> gather_images(const std::vector<std::string>& arguments,
                                      const std::optional<FileIdentity>& passed_over) {
  ImageWalk walk(arguments, passed_over);
  std::vector<BatchImage> images;
  while (std::optional<BatchImage> image = walk.next()) images.push_back(std::move(*image));
  return images;
}

// Gives each image its folder as the batch does: `before` the folders an earlier run gave by
// path, `taken` the other folders its manifest names.
void name_folders(std::vector<BatchImage>& images, const std::map<std::string, std::string>& before,
                  const std::set<std::string>& taken) {
  // The folders kept are taken for every other image, before it or after.
  BatchKeySet held;
  for (const std::string& folder : taken) held.insert(name_key(folder));
  for (const BatchImage& image : images)
    if (const auto earlier = before.find(image.path); earlier != before.end()) held.insert(name_key(earlier->second));
  FolderNames names(std::move(held));
  for (BatchImage& image : images) {
    const auto earlier = before.find(image.path);
    image.folder = names.folder_for(image, earlier == before.end() ? nullptr : &earlier->second);
  }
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

// The walk gives the images in the byte order of their paths without sorting them: a folder's
// images come where its path with a slash would stand among the names beside it ("box-2/" and
// "box.imd" before "box/"), one that cannot be read where its path alone would, however deep.
TEST(BatchImages, TheWalkGivesPathsInByteOrderFolderByFolder) {
  TemporaryDirectory folder;
  const std::string in = folder / "in";
  for (const char* made : {"in", "in/box", "in/box-2", "in/box!", "in/c", "in/deep", "in/deep/1", "in/deep/1/2",
                           "in/deep/1/2/3", "in/deep/1/2/3/4", "in/deep/1/2/3/4/5", "in/deep/1/2/3/4/5/6"})
    ::mkdir((folder / made).c_str(), 0755);
  for (const char* file : {"in/box/a.imd", "in/box-2/a.imd", "in/box!/a.imd", "in/box.imd", "in/c.imd", "in/c/x.imd",
                           "in/deep/1/2/3/4/5/6/z.imd", "in/deep/1/2/3/4/5/6.imd", "in/deep/1/2/3/4/5/6-b.imd"})
    write_file(folder / file, "x");
  ::mkdir((folder / "in/deep/1/2/3/4/5/6/kf").c_str(), 0755);
  write_file(folder / "in/deep/1/2/3/4/5/6/kf/t00.0.raw", "x");
  write_file(folder / "in/deep/1/2/3/4/5/6/kf/t00.1.raw", "x");
  const bool closed = ::geteuid() != 0;  // root reads a folder whatever its mode
  if (closed) ::chmod((folder / "in/c").c_str(), 0);

  const std::vector<BatchImage> images = gather_images({in}, std::nullopt);
  if (closed) ::chmod((folder / "in/c").c_str(), 0755);
  std::vector<std::string> expected = {in + "/box!/a.imd", in + "/box-2/a.imd", in + "/box.imd", in + "/box/a.imd",
                                       in + "/c", in + "/c.imd", in + "/c/x.imd",
                                       in + "/deep/1/2/3/4/5/6-b.imd", in + "/deep/1/2/3/4/5/6.imd",
                                       in + "/deep/1/2/3/4/5/6/kf/t00.0.raw", in + "/deep/1/2/3/4/5/6/z.imd"};
  std::erase(expected, closed ? in + "/c/x.imd" : in + "/c");
  EXPECT_EQ(paths_of(images), expected);
  for (const BatchImage& image : images) {
    EXPECT_EQ(image.walk_error, image.path == in + "/c" ? EACCES : 0) << image.path;
    if (image.walk_error == 0 && !image.path.ends_with(".raw")) {
      EXPECT_EQ(image.files, std::vector<std::string>{image.path});
    }
  }
  EXPECT_EQ(images[images.size() - 2].files.size(), 2u);  // the KryoFlux set
}

// A folder that more than one path leads to is walked once: given twice, by the argument given
// first; given inside a folder given, the images once each; given and reached through a link, as
// given; reached through links alone, by the path that comes first.
TEST(BatchImages, AFolderManyPathsLeadToIsWalkedOnce) {
  TemporaryDirectory folder;
  const std::string in = folder / "in";
  for (const char* made : {"in", "in/b", "in/b/inner", "in/c"}) ::mkdir((folder / made).c_str(), 0755);
  for (const char* file : {"in/a.imd", "in/b/b.imd", "in/b/inner/i.imd", "in/c/c.imd"}) write_file(folder / file, "x");
  ::symlink("../b", (folder / "in/c/to_b").c_str());

  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {{in, in + "/../in"},
       {in + "/a.imd", in + "/b/b.imd", in + "/b/inner/i.imd", in + "/c/c.imd"}},
      {{in + "/../in", in},
       {in + "/../in/a.imd", in + "/../in/b/b.imd", in + "/../in/b/inner/i.imd", in + "/../in/c/c.imd"}},
      {{in + "/b/inner", in, in + "/b/inner/i.imd"},
       {in + "/a.imd", in + "/b/b.imd", in + "/b/inner/i.imd", in + "/c/c.imd"}},
      {{in + "/c", in + "/b"}, {in + "/b/b.imd", in + "/b/inner/i.imd", in + "/c/c.imd"}},
      // Given alone, the folder the link leads to is walked through it.
      {{in + "/c"}, {in + "/c/c.imd", in + "/c/to_b/b.imd", in + "/c/to_b/inner/i.imd"}},
  };
  for (const Case& one : cases) EXPECT_EQ(paths_of(gather_images(one.arguments, std::nullopt)), one.paths) << one.arguments[0];
}

// Names taken twice across folders and deep trees, numbered in the order of the paths, with the
// folders of the manifest taken and those kept: the same whether the names are given one by one
// or all at once.
TEST(BatchImages, NamesTakenTwiceAcrossFoldersAreNumberedInPathOrder) {
  const std::vector<BatchImage> images = {
      image_at("a/b/c/d/e/disk.imd"), image_at("a/b/disk.imd"), image_at("a/disk-2.imd"), image_at("a/disk.td0"),
      image_at("b/disk.imd"), image_at("b/old.imd"), image_at("c/old.imd"), image_at("d/disk.imd"),
  };
  struct Case {
    std::set<std::string> taken;
    std::map<std::string, std::string> before;
    std::vector<std::string> folders;
  };
  const std::vector<Case> cases = {
      {{}, {}, {"disk", "disk-2", "disk-2-2", "disk-3", "disk-4", "old", "old-2", "disk-5"}},
      // b/old.imd and c/old.imd had "old" before: the first in path order keeps it.
      {{"disk-3", "old"}, {{"b/old.imd", "old"}, {"c/old.imd", "old"}},
       {"disk", "disk-2", "disk-2-2", "disk-4", "disk-5", "old", "old-2", "disk-6"}},
      // d/disk.imd kept "disk": an image before it in the order does not take it.
      {{"disk"}, {{"d/disk.imd", "disk"}}, {"disk-2", "disk-3", "disk-2-2", "disk-4", "disk-5", "old", "old-2", "disk"}},
  };
  for (const Case& one : cases) {
    std::vector<BatchImage> all = images;
    name_folders(all, one.before, one.taken);
    BatchKeySet taken;
    for (const std::string& folder : one.taken) taken.insert(name_key(folder));
    FolderNames names(std::move(taken));
    for (std::size_t i = 0; i < images.size(); ++i) {
      const auto earlier = one.before.find(images[i].path);
      EXPECT_EQ(all[i].folder, one.folders[i]) << images[i].path;
      EXPECT_EQ(names.folder_for(images[i], earlier == one.before.end() ? nullptr : &earlier->second), one.folders[i])
          << images[i].path;
    }
  }
}

// A name asked for in many folders: each copy the first free one, the manifest's folders and the
// copies other names took passed over, whether the name is asked for the 8th time or the 20th.
TEST(BatchImages, ANameAskedForManyTimesTakesTheFirstFreeCopyEachTime) {
  std::vector<BatchImage> images;
  for (int box = 10; box < 22; ++box) images.push_back(image_at("a" + std::to_string(box) + "/disk.imd"));
  images.push_back(image_at("b/disk-15.imd"));
  for (int box = 0; box < 6; ++box) images.push_back(image_at("c" + std::to_string(box) + "/disk.imd"));
  const std::vector<std::string> expected = {
      "disk",    "disk-2",  "disk-3",  "disk-4",  "disk-5",  "disk-6",  "disk-7",  "disk-8",  "disk-9", "disk-10",
      "disk-11", "disk-13", "disk-15", "disk-14", "disk-17", "disk-18", "disk-19", "disk-20", "disk-21",
  };
  name_folders(images, {}, {"disk-12", "disk-16"});
  std::vector<std::string> folders;
  for (const BatchImage& image : images) folders.push_back(image.folder);
  EXPECT_EQ(folders, expected);
}

}  // namespace
