#pragma once
// Several images of one diskette made into one diskette record (what --export writes of them):
// every track any of them holds, on each every sector ID any of them holds there, each sector
// the copy that a drive of those images answers with.

#include <span>

#include "images/diskette_image.h"

// The tracks in cylinder and head order, each with the rate and density records of the first
// image that holds it (missing only where every image that should hold it lacks it); its
// sectors in the order of the first image that holds the track, one that only a later image
// holds after the sector it follows there. Every sector's bytes are the record's own, at the
// length of its size code.
Diskette merged_diskette(std::span<const Diskette* const> diskettes);
