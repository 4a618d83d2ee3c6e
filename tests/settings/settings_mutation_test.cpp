// A seeded, repeatable mutation run over the golden settings documents: every damaged
// document either loads, with what could not be read reported, or is refused with -1, and
// the read never touches memory outside the record (the sanitizer build checks that).
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "settings_doc_util.h"
#include "settings_test_util.h"
#include "support/test_support.h"

namespace TEST_FILE_NAMESPACE {

namespace {

// Edits aimed at values: digits, signs, quotes, Base64 characters and sizes.
std::string mutate(std::string text, std::mt19937& rng)
{
    static const char alphabet[] = "0123456789-+.=,\"<>/&Ae ";
    auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
    int edits = 1 + static_cast<int>(pick(6));
    for (int e = 0; e < edits; ++e) {
        size_t at = pick(text.size() + 1);
        switch (pick(5)) {
        case 0:
            if (at < text.size())
                text[at] = alphabet[pick(sizeof alphabet - 1)];
            break;
        case 1:
            text.insert(at, std::string(pick(12), alphabet[pick(sizeof alphabet - 1)]));
            break;
        case 2:
            text.erase(at, pick(24));
            break;
        case 3: {
            size_t from = pick(text.size() + 1);
            text.insert(at, text.substr(from, pick(200)));
            break;
        }
        default:
            if (at < text.size())
                text[at] = static_cast<char>(pick(256));
            break;
        }
    }
    return text;
}

TEST(SettingsMutation, DamagedDocumentsLoadOrAreRefused)
{
    std::mt19937 rng(20261214);
    for (const char* name : {"settings/default.xml", "settings/non_default.xml"}) {
        const std::string golden = zt::read_text(zt::fixture(name));
        for (int round = 0; round < 400; ++round) {
            std::string text = mutate(golden, rng);
            st::report_catcher reports;
            settings_record r;
            bool modified = false;
            int16_t result = st::load(r, text, &modified);
            ASSERT_TRUE(result == 0 || result == -1) << name << " round " << round;
            if (result == -1) {
                EXPECT_FALSE(reports.reports().empty()) << name << " round " << round;
            } else {
                // Whatever loaded can be written again.
                EXPECT_FALSE(st::document_text(r).empty());
            }
        }
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
