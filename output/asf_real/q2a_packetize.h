// Fills the data section of an ASF file: picks the stream whose next payload is due first,
// places payloads into fixed-size data packets, gives each packet its send time and
// duration, writes it, and marks video key frames in the per-second index entries.
#pragma once

#include <cstdint>
#include <cstdio>

class CASFMMStream;

// 0 when everything is placed, else -1 (a packet that could not be made or written: a full
// disk ends packetizing with -1).
int16_t q2aPacketize(CASFMMStream* file, std::FILE* out, uint32_t* packet_count, uint32_t packet_size,
                     double duration);
// Records that the current key frame of video stream `video` lies in a packet.
int16_t Q2APacketize_video_mark_keyframe(int16_t video, uint32_t packet_number);
