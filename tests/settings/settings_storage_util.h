// A fresh data folder for each storage test, the settings model's state put back to that of
// a program that has not started, a stand-in for the preferences' last-used setting name,
// and helpers that list and read the settings folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_file.h"
#include "settings/settings_folder.h"
#include "settings/settings_list.h"
#include "settings/settings_record.h"
#include "settings_doc_util.h"

namespace st {

namespace fs = std::filesystem;

// What the preferences would keep between runs.
struct prefs_stand_in {
    static std::string& last()
    {
        static std::string name;
        return name;
    }
    static bool get(char* out)
    {
        std::snprintf(out, 256, "%s", last().c_str());
        return true;
    }
    static void set(const char* name) { last() = name; }
};

// Forgets everything the settings model keeps in memory, as a new run of the program would.
inline void settings_model_restart()
{
    settings_folder_forget();
    settings_list_clear();
    settings_list_forget_scan();
    settings_current_file = tb_fsspec{};
    settings_found_file = tb_fsspec{};
    settings_set_text(settings_current_name, "Untitled");
    settings_saved = true;
    settings_modified = false;
    g_settings_current.dispose_handles();
    set_curr_deflt(g_settings_current);
}

class storage_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zentrel-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        const char* old = std::getenv("ZENTREL_HOME");
        old_home = old ? old : "";
        setenv("ZENTREL_HOME", home.c_str(), 1);
        prefs_stand_in::last().clear();
        settings_services_install(nullptr);
        settings_model_restart();
    }

    void TearDown() override
    {
        settings_services_install(nullptr);
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(home, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(home, ec);
        if (old_home.empty())
            unsetenv("ZENTREL_HOME");
        else
            setenv("ZENTREL_HOME", old_home.c_str(), 1);
        settings_model_restart();
    }

    void use_prefs(const char* last_name)
    {
        prefs_stand_in::last() = last_name;
        static const settings_services services{&prefs_stand_in::get, &prefs_stand_in::set};
        settings_services_install(&services);
    }

    std::string folder() const { return home + "/Zentrel Settings"; }

    // Makes the settings folder and a file `relative` in it holding `text`.
    void put(const std::string& relative, const std::string& text) const
    {
        const fs::path path = fs::path(folder()) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string read(const std::string& relative) const
    {
        std::ifstream in(fs::path(folder()) / relative, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Every entry below the settings folder, relative, folders ending with "/", sorted.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(folder())) {
            std::string p = fs::relative(e.path(), folder()).string();
            out.push_back(e.is_directory() ? p + "/" : p);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // A setting's document text with `field` changed by `edit`.
    static std::string document_of(void (*edit)(settings_record&), bool modified = false)
    {
        settings_record r;
        set_curr_deflt(r);
        if (edit)
            edit(r);
        xml_tag doc(kx_string(), nullptr);
        kx_string text;
        settings_to_document(r, &doc, modified, text);
        return text.c_str();
    }

public:
    std::string home;
    std::string old_home;
};

}  // namespace st
