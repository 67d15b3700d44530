#include "driver/batch_images.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <tuple>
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

// An argument that is no folder: a stream file named alone is its set, every file of it read.
BatchImage argument_image(const std::string& path) {
  BatchImage image{path, {path}, {}, 0};
  if (const std::optional<std::string_view> prefix = stream_set_prefix(file_name_of(path))) {
    const std::string in = folder_of(path);
    if (const auto entries = directory_entries(in)) {
      image.files.clear();
      for (const DirectoryEntry& beside : *entries)
        if (beside.kind == EntryKind::file && stream_set_prefix(beside.name) == prefix)
          image.files.push_back(joined(in, beside.name));
      if (image.files.empty()) image.files.push_back(path);
    }
  }
  return image;
}

// From this copy on, a name's search goes on where it ended.
constexpr int searched_from_the_last = 8;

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

ImageWalk::ImageWalk(const std::vector<std::string>& arguments, std::optional<FileIdentity> passed_over)
    : passed_over_(passed_over) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Result<DirectoryEntry, int> entry = path_entry(arguments[i]);
    if (!entry || entry->kind != EntryKind::directory) {
      put({Pending::Kind::argument, {arguments[i], {}, {}, 0}, i});
      continue;
    }
    // A folder given twice is walked by the argument given first.
    if (same_identity(entry->identity, passed_over_) || !walked_.insert(identity_key(entry->identity))) continue;
    put({Pending::Kind::folder, {arguments[i], {}, {}, 0}, i, 0, entry->identity, true});
  }
}

// Least path first off the heap; of one path, that of the argument given first.
bool ImageWalk::comes_after(const Pending& a, const Pending& b) {
  return std::tie(b.image.path, b.argument, b.order) < std::tie(a.image.path, a.argument, a.order);
}

void ImageWalk::put(Pending pending) {
  pending.order = put_++;
  heap_.push_back(std::move(pending));
  std::push_heap(heap_.begin(), heap_.end(), comes_after);
}

std::optional<BatchImage> ImageWalk::next() {
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), comes_after);
    Pending pending = std::move(heap_.back());
    heap_.pop_back();
    if (pending.kind == Pending::Kind::folder) {
      // A link back up, or to a folder walked by another path already.
      if (!pending.claimed && !walked_.insert(identity_key(pending.identity))) continue;
      open(pending);
      if (pending.image.walk_error == 0) continue;
    } else if (pending.kind == Pending::Kind::argument) {
      pending.image = argument_image(pending.image.path);
    } else if (pending.image.files.empty()) {
      pending.image.files.push_back(pending.image.path);
    }
    // Every path leads here once it is the least one left: a path given twice is there twice in a row.
    if (last_path_ == pending.image.path) continue;
    last_path_ = pending.image.path;
    return std::move(pending.image);
  }
  return std::nullopt;
}

void ImageWalk::open(Pending& folder) {
  const std::string& path = folder.image.path;
  const Result<std::vector<DirectoryEntry>, int> entries = directory_entries(path);
  if (!entries) {
    folder.image.walk_error = entries.error();
    return;
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> sets;  // by prefix, in name order
  for (const DirectoryEntry& entry : *entries) {
    if (entry.name.starts_with('.') || same_identity(entry.identity, passed_over_)) continue;
    std::string entry_path = joined(path, entry.name);
    if (entry.kind == EntryKind::directory) {
      put({Pending::Kind::folder, {std::move(entry_path), {}, {}, 0}, folder.argument, 0, entry.identity});
    } else if (entry.kind == EntryKind::file) {
      if (const std::optional<std::string_view> prefix = stream_set_prefix(entry.name)) {
        auto set = std::find_if(sets.begin(), sets.end(), [&](const auto& known) { return known.first == *prefix; });
        if (set == sets.end()) set = sets.insert(sets.end(), {std::string(*prefix), {}});
        set->second.push_back(std::move(entry_path));
      } else if (has_image_extension(entry.name)) {
        put({Pending::Kind::image, {std::move(entry_path), {}, {}, 0}, folder.argument});
      }
    }
  }
  for (auto& [prefix, files] : sets) {
    std::string first = files.front();
    put({Pending::Kind::image, {std::move(first), std::move(files), {}, 0}, folder.argument});
  }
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

std::string FolderNames::folder_for(const BatchImage& image, const std::string* earlier) {
  if (earlier != nullptr && kept_.insert(name_key(*earlier))) return *earlier;
  const std::string wanted = folder_wanted(image);
  const BatchKey wanted_key = name_key(wanted);
  // A name held stays held: the search for a name asked for many times goes on from the copy it
  // gave last, not from the start (a name in every one of a thousand boxes). One asked for a few
  // times is searched from the start, and nothing is kept for it.
  const auto searched = last_copies_.find(wanted_key);
  int copy = searched == last_copies_.end() ? 1 : searched->second;
  std::string folder = copy == 1 ? wanted : wanted + "-" + std::to_string(copy);
  while (held_.contains(name_key(folder))) folder = wanted + "-" + std::to_string(++copy);
  held_.insert(name_key(folder));
  if (copy >= searched_from_the_last) last_copies_.insert_or_assign(wanted_key, copy);
  return folder;
}
