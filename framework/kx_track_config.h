// The base of every track's settings object. Video settings are written as text (each value
// in decimal with a blank before it); audio settings as raw little-endian bytes.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

class kx_track_config {
public:
    kx_track_config() = default;
    kx_track_config(const kx_track_config&) = default;
    kx_track_config& operator=(const kx_track_config&) = default;
    virtual ~kx_track_config() = default;

    // A new copy with every field, owned by the caller.
    virtual kx_track_config* clone() const = 0;
    // Each returns a fixed count of its class.
    virtual int32_t write(std::ostream& stream) const = 0;
    virtual int32_t read(std::istream& stream) = 0;
};

// Reads the next decimal value of a settings text into `field`. A failed read leaves the
// stream failed and the field as it was (a plain extraction would store 0 or a limit), so
// the values not read keep their contents.
template <class T>
void kx_config_read(std::istream& stream, T& field)
{
    T value{};
    if (stream >> value)
        field = value;
}
