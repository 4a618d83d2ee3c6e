// What the movie layer is built on, for the diagnostics report: the FFmpeg libraries it
// reads, writes and converts with, by their run-time versions.
#pragma once

#include <string>

// "QuickTime (FFmpeg 5.1.x): libavformat 59.27.100, libavcodec ..., ...".
std::string qt_version_text();
// The sound converter's library version, major, minor and micro.
void qt_sound_version(unsigned* major, unsigned* minor, unsigned* micro);
