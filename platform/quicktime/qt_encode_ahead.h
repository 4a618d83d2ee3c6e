// Encoding one picture on a thread of its own while the caller makes the next, for an encoder
// that gives a packet for every picture it is sent, at once (intra-only, no delay: DV). The
// caller keeps the muxer: the packet comes back to its thread, so the file is written in the
// same order as when it encoded each picture itself.
#pragma once

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

#include <condition_variable>
#include <mutex>
#include <thread>

class qt_encode_ahead {
public:
    explicit qt_encode_ahead(AVCodecContext* codec);
    ~qt_encode_ahead();  // waits for the picture in hand, then ends the thread
    qt_encode_ahead(const qt_encode_ahead&) = delete;
    qt_encode_ahead& operator=(const qt_encode_ahead&) = delete;

    // Hands `frame` to the thread; the caller leaves it alone until finish() returns. False when
    // no thread could be made: the caller then encodes the picture itself.
    bool start(AVFrame* frame);
    // Waits for the picture handed over last and moves its packet into `packet`: 0 with a
    // packet, AVERROR(EAGAIN) when the encoder gave none, another negative code on a failure.
    int finish(AVPacket* packet);
    // A picture was handed over and finish() has not yet been called for it. Only the caller's
    // thread touches `taken_`, so this needs no lock.
    bool in_hand() const { return taken_; }

private:
    void loop();

    AVCodecContext* codec_;
    AVPacket* packet_ = nullptr;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable change_;
    AVFrame* frame_ = nullptr;
    int result_ = 0;
    bool busy_ = false;   // a picture is handed over and not yet encoded
    bool taken_ = false;  // a picture was handed over and its result not yet collected (caller's thread only)
    bool quit_ = false;
};
