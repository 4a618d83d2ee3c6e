// A seeded, repeatable mutation run over the golden documents: every damaged document gives
// a tree or the parser's error, and every tree the writer writes reads back the same. It runs
// in every build, the sanitizer build included.
#include "base/xml_exception.h"
#include "support/test_support.h"
#include "xml/xml_parse_exception.h"
#include "xml/xml_tag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// Bytes that steer the parser, tried more often than others.
const char steering[] = "<>/?!\"'&;=[]- \t\r\n\0\xff\xc3";

std::string mutate(std::string text, std::mt19937& rng)
{
    auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
    int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
        size_t at = pick(text.size() + 1);
        switch (pick(6)) {
        case 0:
            if (at < text.size())
                text[at] = static_cast<char>(pick(256));
            break;
        case 1:
            text.insert(at, 1, steering[pick(sizeof steering - 1)]);
            break;
        case 2:
            text.erase(at, pick(16));
            break;
        case 3: {
            size_t from = pick(text.size() + 1);
            text.insert(at, text.substr(from, pick(64)));
            break;
        }
        case 4:
            text.resize(at);
            break;
        default:
            text.insert(at, std::string(pick(40), '<') + "&a;" + std::string(pick(3), '>'));
            break;
        }
    }
    return text;
}

}  // namespace

TEST(xml_mutation, damaged_golden_documents_give_a_tree_or_an_error)
{
    const char* files[] = {"xml/example.xml", "xml/settings.xml", "xml/events.xml"};
    std::mt19937 rng(20261214);
    int parsed = 0, refused = 0;
    for (const char* file : files) {
        const std::string original = zt::read_text(zt::fixture(file));
        for (int round = 0; round < 1500; ++round) {
            std::string damaged = mutate(original, rng);
            xml_tag root("", nullptr);
            try {
                root.parse(damaged.data(), static_cast<int32_t>(damaged.size()));
            } catch (const xml_parse_exception& e) {
                EXPECT_GE(e.line, 1);
                EXPECT_GE(e.column, 0);
                ++refused;
                continue;
            }
            ++parsed;
            kx_string text;
            try {
                root.to_text(text);
            } catch (const xml_exception&) {
                continue;  // a name the reader would not read back: refused, not written
            }
            // What the writer writes reads back as the same tree: written again, it is the
            // same text.
            xml_tag again("", nullptr);
            try {
                again.parse(text.c_str(), text.length());
            } catch (const xml_parse_exception& e) {
                ADD_FAILURE() << "written tree refused: " << e.message.c_str() << "\n" << text.c_str();
                continue;
            }
            kx_string text_again;
            again.to_text(text_again);
            EXPECT_EQ(std::string(text_again.c_str()), std::string(text.c_str())) << damaged;
        }
    }
    EXPECT_GT(parsed, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace TEST_FILE_NAMESPACE
