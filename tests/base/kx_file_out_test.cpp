/*
 * Checks that writing through kx_file_out replaces a file's old content, and that a path which
 * cannot be opened leaves a failed stream instead of an exception.
 */
#include "base/kx_file_out.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace TEST_FILE_NAMESPACE {

namespace {
// The path must fit the one-byte length, at most 255 characters.
tb_fsspec spec_of(const std::string& path)
{
    tb_fsspec file_spec{};
    file_spec.name[0] = static_cast<unsigned char>(path.size());
    std::memcpy(file_spec.name + 1, path.data(), path.size());
    return file_spec;
}
}  // namespace

TEST(kx_file_out, replaces_the_file_or_fails_quietly)
{
    zt::temp_dir dir;
    auto path = dir / "out.smil";
    zt::write_text(path, "old content that is longer");
    {
        // The inner block destroys the stream before the file is read back, so buffered text has
        // reached the disk. The old content is longer, so any leftover tail would show.
        kx_file_out out(spec_of(path.string()));
        ASSERT_TRUE(out.good());
        out << "<smil>\n";
    }
    EXPECT_EQ(zt::read_text(path), "<smil>\n");

    kx_file_out missing(spec_of((dir / "no such folder" / "x.smil").string()));
    EXPECT_TRUE(missing.fail());
    missing << "ignored";
    EXPECT_TRUE(missing.fail());
}

}  // namespace TEST_FILE_NAMESPACE
