#include "driver/batch_images.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <utility>

#include "dos/dos_text.h"
#include "platform/host_directory.h"

namespace {

constexpr std::array<std::string_view, 10> image_extensions = {".imd", ".td0", ".d88", ".d77", ".dsk",
                                                               ".scp", ".hfe", ".raw", ".img", ".ima"};

bool has_image_extension(std::string_view name) {
  return std::any_of(image_extensions.begin(), image_extensions.end(), [name](std::string_view extension) {
    return name.size() > extension.size() && equal_ignoring_case(name.substr(name.size() - extension.size()), extension);
  });
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A KryoFlux stream file, "PREFIXnn.s.raw": what comes before the track's numbers.
std::optional<std::string_view> stream_set_prefix(std::string_view name) {
  constexpr std::string_view numbers_and_suffix = "nn.s.raw";
  if (name.size() < numbers_and_suffix.size() || !name.ends_with(".raw")) return std::nullopt;
  const std::string_view tail = name.substr(name.size() - numbers_and_suffix.size(), 4);
  if (!digit(tail[0]) || !digit(tail[1]) || tail[2] != '.' || (tail[3] != '0' && tail[3] != '1')) return std::nullopt;
  return name.substr(0, name.size() - numbers_and_suffix.size());
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool same_identity(const FileIdentity& one, const std::optional<FileIdentity>& other) {
  return other && one == *other;
}

class Walk {
 public:
  explicit Walk(std::optional<FileIdentity> passed_over) : passed_over_(passed_over) {}

  void argument(const std::string& path) {
    const Result<DirectoryEntry, int> entry = path_entry(path);
    if (entry && entry->kind == EntryKind::directory) {
      if (!same_identity(entry->identity, passed_over_)) folder(path, entry->identity);
      return;
    }
    BatchImage image{path, {path}, {}, 0};
    if (const std::optional<std::string_view> prefix = stream_set_prefix(file_name_of(path))) {
      // Every file of the set makes the image's bytes, the one given among them.
      const std::string in = folder_of(path);
      if (const auto entries = directory_entries(in)) {
        image.files.clear();
        for (const DirectoryEntry& beside : *entries)
          if (beside.kind == EntryKind::file && stream_set_prefix(beside.name) == prefix)
            image.files.push_back(joined(in, beside.name));
        if (image.files.empty()) image.files.push_back(path);
      }
    }
    images_.push_back(std::move(image));
  }

  std::vector<BatchImage> images() && { return std::move(images_); }

 private:
  void folder(const std::string& path, const FileIdentity& identity) {
    if (std::find(visited_.begin(), visited_.end(), identity) != visited_.end()) return;  // a link back up
    visited_.push_back(identity);
    const Result<std::vector<DirectoryEntry>, int> entries = directory_entries(path);
    if (!entries) {
      images_.push_back({path, {}, {}, entries.error()});
      return;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> sets;  // by prefix, in name order
    for (const DirectoryEntry& entry : *entries) {
      if (entry.name.starts_with('.') || same_identity(entry.identity, passed_over_)) continue;
      const std::string entry_path = joined(path, entry.name);
      if (entry.kind == EntryKind::directory) {
        folder(entry_path, entry.identity);
      } else if (entry.kind == EntryKind::file) {
        if (const std::optional<std::string_view> prefix = stream_set_prefix(entry.name)) {
          auto set = std::find_if(sets.begin(), sets.end(), [&](const auto& known) { return known.first == *prefix; });
          if (set == sets.end()) set = sets.insert(sets.end(), {std::string(*prefix), {}});
          set->second.push_back(entry_path);
        } else if (has_image_extension(entry.name)) {
          images_.push_back({entry_path, {entry_path}, {}, 0});
        }
      }
    }
    for (auto& [prefix, files] : sets) images_.push_back({files.front(), std::move(files), {}, 0});
  }

  std::optional<FileIdentity> passed_over_;
  std::vector<FileIdentity> visited_;
  std::vector<BatchImage> images_;
};

// The last name of the folder, as the system resolves it where the path does not say it.
std::string last_folder_name(const std::string& folder) {
  std::string_view name = file_name_of(folder);
  if (!name.empty() && name != "." && name != "..") return std::string(name);
  const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(folder.c_str(), nullptr), &::free);
  if (resolved == nullptr) return {};
  return std::string(file_name_of(resolved.get()));
}

}  // namespace

std::string joined(const std::string& folder, std::string_view name) {
  return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

std::vector<BatchImage> gather_images(const std::vector<std::string>& arguments,
                                      const std::optional<FileIdentity>& passed_over) {
  Walk walk(passed_over);
  for (const std::string& argument : arguments) walk.argument(argument);
  std::vector<BatchImage> images = std::move(walk).images();
  std::stable_sort(images.begin(), images.end(),
                   [](const BatchImage& a, const BatchImage& b) { return a.path < b.path; });
  images.erase(std::unique(images.begin(), images.end(),
                           [](const BatchImage& a, const BatchImage& b) { return a.path == b.path; }),
               images.end());
  return images;
}

std::string folder_wanted(const BatchImage& image) {
  const std::string_view name = file_name_of(image.path);
  if (image.walk_error == 0 && stream_set_prefix(name)) {
    std::string folder = last_folder_name(folder_of(image.path));
    if (!folder.empty() && folder != "/") return folder;
  }
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

void name_folders(std::vector<BatchImage>& images, const std::map<std::string, std::string>& before,
                  const std::set<std::string>& taken) {
  std::set<std::string> held = taken;
  std::vector<bool> named(images.size(), false);
  // First the folders images had before, each to one image alone.
  std::set<std::string> kept;
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto earlier = before.find(images[i].path);
    if (earlier == before.end() || !kept.insert(earlier->second).second) continue;
    images[i].folder = earlier->second;
    named[i] = true;
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (named[i]) continue;
    const std::string wanted = folder_wanted(images[i]);
    std::string folder = wanted;
    for (int copy = 2; held.count(folder) != 0 || kept.count(folder) != 0; ++copy)
      folder = wanted + "-" + std::to_string(copy);
    held.insert(folder);
    images[i].folder = folder;
  }
}
