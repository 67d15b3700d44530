#pragma once
// The host around the fuzz targets that run the program's procedures: a folder of their own for
// images and output files, and a console that stays out of libFuzzer's output.

#include <cstddef>
#include <string>
#include <vector>

// A fresh folder for this process (in memory where the host has /dev/shm), removed at exit.
const std::string& fuzz_folder();

// For LLVMFuzzerInitialize: libFuzzer keeps the target's standard error, where the console
// writes, closed (-close_fd_mask=2) unless the command line says otherwise. Its own output and
// the sanitizers' reports still come through.
void keep_console_quiet(int* argument_count, char*** argument_vector);

// For LLVMFuzzerInitialize of a target that runs the program on the image of drive A: the
// console kept quiet and Shift_JIS, drive A the image at the path.
void prepare_drive_a_target(int* argument_count, char*** argument_vector, const std::string& image_path);

// The same for a target that converts into drive B: drive B the destination folder, and no KC
// in the environment, so that the default code is the command line's own.
void prepare_conversion_target(int* argument_count, char*** argument_vector, const std::string& image_path,
                               const std::string& destination);

// Removes everything in the folder, the folder itself staying.
void empty_folder(const std::string& folder);

// Every entry below the folder as a path relative to it, sorted; links are listed, not followed.
std::vector<std::string> entries_below(const std::string& folder);
