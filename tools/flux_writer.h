#pragma once
// Writes a diskette record as a flux-level controller would have captured it: SCP, HFE (v1 and
// v3) and KryoFlux stream sets. Each track is formatted as an IBM controller formats it (gaps,
// sync, address marks, CRC), FM or MFM per sector, cell by cell; the record's marks and faults
// become what a drive would read (a deleted data mark, a data field with a bad CRC, an ID
// without its data field), and the writing adds what a real capture shows: jitter, a drive
// turning at another speed than the one that wrote the disk, sectors that read differently from
// one revolution to the next.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "images/diskette_image.h"

struct SectorPlace {
  int cylinder, head, record;
};

struct FluxWriting {
  int revolutions = 3;
  double disk_rpm = 360;   // the speed the diskette turned at when it was written (8-inch: 360)
  double drive_rpm = 360;  // the speed of the drive that reads it: 300 makes every interval 1.2 times longer
  double jitter_ns = 0;    // each transition early or late by up to this (less than a cell: they keep their order)
  // Each interval between transitions scaled by its own random 1 +/- this (0.08: +/- 8 %); the
  // transitions of a revolution drift with it, as the flux of a drive that wobbles.
  double interval_jitter = 0;
  std::uint32_t seed = 1;
  // Weak: never read with a good CRC, the first revolution one way and every later one another,
  // so that the reading seen most often is not the first.
  std::vector<SectorPlace> weak = {};
  // Conflicting: a good CRC in every revolution, but other data after the first.
  std::vector<SectorPlace> conflicting = {};
  // A revolution only as long as its sectors need, for small seeds.
  bool short_revolutions = false;
  // A track of no recorded rate and no sectors left without flux, as the decoder names a track
  // that shows no clock, and one of no recorded rate with sectors (an HFE without a bit rate)
  // written without a rate where the format can say so (for round trips); otherwise either is
  // written at 500 kbit/s.
  bool unrecorded_tracks_blank = false;
};

// Tracks the record marks missing are left out of the file; a track at the data rate not
// recorded is written at 500 kbit/s.
std::vector<std::uint8_t> scp_image(const Diskette& diskette, const FluxWriting& writing = {});

enum class HfeVersion { v1, v3 };

// The first revolution's cells (HFE holds one); v3 adds index, bit rate and padding opcodes.
std::vector<std::uint8_t> hfe_image(const Diskette& diskette, HfeVersion version, const FluxWriting& writing = {});

// The stream files of a set by name, <prefix>NN.S.raw, one per track of the record.
std::map<std::string, std::vector<std::uint8_t>> kryoflux_set(const Diskette& diskette, const FluxWriting& writing = {},
                                                              const std::string& prefix = "track");

// One track's flux as intervals of ticks of that length, every revolution one after the other,
// and where each revolution's intervals begin: for tests and seeds of the decoder alone.
struct TrackFlux {
  std::vector<std::uint32_t> intervals;
  std::vector<std::size_t> revolution_starts;
};
TrackFlux track_flux(const Diskette& diskette, const DisketteTrack& track, const FluxWriting& writing, double tick_ns);

// A captured KryoFlux stream with the jitter of writing (interval_jitter, jitter_ns, seed) put on
// its flux, and no more than writing.revolutions revolutions: every other block kept, the stream
// positions the out-of-band blocks give moved with the flux.
std::vector<std::uint8_t> jittered_kryoflux_stream(std::span<const std::uint8_t> stream, const FluxWriting& writing);

// Hostile SCP files, for the bounds of the reader. A file too large to hold is its first bytes
// and the length it claims, the rest zeros (a sparse file).
struct SparseFile {
  std::vector<std::uint8_t> bytes;
  std::uint64_t size = 0;
};

// Every entry of the track table filled, 255 revolutions a track, of overflow words alone from
// the end of the track headers to size: with shared, every revolution of every track the same
// flux; otherwise each its own share of it.
SparseFile overflow_scp(std::uint64_t size, bool shared);

// Every entry of the track table filled, revolutions a track, random intervals of 0.5 to 5 us
// in about size bytes; with shared, the revolutions of a track are one and the same flux.
std::vector<std::uint8_t> noise_scp(std::size_t size, int revolutions, bool shared, std::uint32_t seed = 1);
