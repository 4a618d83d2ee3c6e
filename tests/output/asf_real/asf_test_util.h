// Shared by the ASF tests: persisting an object into exactly GetSize bytes.
#pragma once

#include "output/asf_real/asf_persistent_object.h"

#include <gtest/gtest.h>

#include <vector>

inline std::vector<uint8_t> persisted(CPersistentObject& o, uint8_t host = 2, uint8_t file = 2)
{
    std::vector<uint8_t> bytes(o.GetSize(), 0xEE);
    CASFBufferStream s(bytes.data(), bytes.size(), host, file);
    EXPECT_EQ(o.Persist(s), asf_ok);
    EXPECT_EQ(s.position(), bytes.size());
    return bytes;
}

inline std::vector<uint8_t> hex_bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }
