// The resource compiler: builds a resource file from text sources (the format is described in
// rescomp_source.h), or lists the resources of a file.
//
//     rescomp -o <out>.#res <source>...   compile; nothing is written when a source has errors
//     rescomp --dump <file>               list every resource, one line each, in source form
//                                         (compiling the list gives the same file back)
//     rescomp --ids <type> -o <header> <source>...
//                                         a C++ header listing the ids of the sources'
//                                         resources of that type, so code can check at build
//                                         time that the texts it uses exist (rewritten only
//                                         when the list changed)
//
// The output is the resource part of a file (its "<file>.#res" companion). It is built in a
// private folder beside the output and renamed into place, so a failed build leaves no
// half-written file and no empty data part is created for the program file.
#include "tools/rescomp_forms.h"
#include "tools/rescomp_source.h"

#include "platform/toolbox/tb_resources.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: rescomp -o <file>.#res <source>...\n"
                 "       rescomp --dump <file>[.#res]\n"
                 "       rescomp --ids <type> -o <header> <source>...\n";
    return 2;
}

bool spec_of(const std::string& path, tb_fsspec* file_spec)
{
    if (path.empty() || path.size() > 255)
        return false;
    *file_spec = tb_fsspec{};
    file_spec->name[0] = static_cast<unsigned char>(path.size());
    std::memcpy(file_spec->name + 1, path.data(), path.size());
    return true;
}

// The file whose companion is `path` ("x.#res" stands for "x").
std::string file_of_companion(const std::string& path)
{
    size_t n = std::strlen(tb_res_suffix);
    if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, tb_res_suffix) == 0)
        return path.substr(0, path.size() - n);
    return path;
}

std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool read_source(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// Writes the items into a new resource file beside `out_path`, then moves it into place.
int write_resources(const std::vector<rescomp_item>& items, const std::string& out_path)
{
    std::string folder = folder_of(out_path) + "/.rescomp-XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::cerr << "rescomp: cannot make a folder beside " << out_path << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    std::string work_file = folder + "/out";
    std::string work_res = work_file + tb_res_suffix;
    tb_fsspec file_spec{};
    int16_t err = spec_of(work_file, &file_spec) ? int16_t{tb_no_err} : int16_t{tb_err_bdnam};
    int16_t ref = -1;
    if (err == tb_no_err) {
        tb_res_create(&file_spec, tb_fourcc("ZNTL"), tb_fourcc("rsrc"));
        err = tb_res_error();
    }
    if (err == tb_no_err) {
        ref = tb_res_open(&file_spec, tb_perm_rdwr);
        err = tb_res_error();
    }
    for (size_t i = 0; err == tb_no_err && i < items.size(); ++i) {
        const rescomp_item& item = items[i];
        // A text keeps its terminating NUL; a hex block is its bytes exactly.
        size_t size = item.text.size() + (item.is_data ? 0 : 1);
        tb_handle h = tb_new_handle(static_cast<int32_t>(size));
        if (!h) {
            err = tb_mem_error();
            break;
        }
        if (size > 0)
            std::memcpy(*h, item.text.c_str(), size);
        unsigned char name[256];
        name[0] = static_cast<unsigned char>(item.name.size());
        std::memcpy(name + 1, item.name.data(), item.name.size());
        tb_add_resource(h, item.type, item.id, item.has_name ? name : nullptr);
        err = tb_res_error();
        if (err != tb_no_err) {
            tb_dispose_handle(h);
            break;
        }
        if (item.attrs != 0) {
            tb_set_res_attrs(h, item.attrs);
            err = tb_res_error();
        }
    }
    if (ref > 0) {
        tb_res_close(ref);
        if (err == tb_no_err)
            err = tb_res_error();
    }
    if (err == tb_no_err && std::rename(work_res.c_str(), out_path.c_str()) != 0) {
        std::cerr << "rescomp: cannot write " << out_path << ": " << std::strerror(errno) << "\n";
        err = tb_err_io;
    } else if (err != tb_no_err) {
        std::cerr << "rescomp: cannot write " << out_path << ": resource error " << err << "\n";
    }
    unlink(work_res.c_str());
    unlink(work_file.c_str());
    rmdir(folder.c_str());
    return err == tb_no_err ? 0 : 1;
}

// Parses every source; false (the errors written) when one cannot be read or has errors.
bool parse_sources(const std::vector<std::string>& sources, std::vector<rescomp_item>* items)
{
    std::vector<std::string> errors;
    for (const std::string& source : sources) {
        std::string text;
        if (!read_source(source, &text)) {
            errors.push_back(source + ": cannot be read");
            continue;
        }
        rescomp_parse(source, text, items, &errors);
    }
    for (const std::string& e : errors)
        std::cerr << e << "\n";
    return errors.empty();
}

// The header of the ids of `type`: one sorted constexpr array named after the type.
int write_ids(const std::string& type_text, const std::string& out_path, const std::vector<std::string>& sources)
{
    if (type_text.size() != 4) {
        std::cerr << "rescomp: a type is four characters: " << type_text << "\n";
        return 2;
    }
    const tb_ostype type = tb_ostype(uint32_t(uint8_t(type_text[0])) << 24 | uint32_t(uint8_t(type_text[1])) << 16 |
                                     uint32_t(uint8_t(type_text[2])) << 8 | uint8_t(type_text[3]));
    std::vector<rescomp_item> items;
    if (!parse_sources(sources, &items))
        return 1;
    std::vector<int16_t> ids;
    for (const rescomp_item& item : items)
        if (item.type == type)
            ids.push_back(item.id);
    std::sort(ids.begin(), ids.end());
    std::ostringstream header;
    header << "// Made by rescomp --ids " << type_text << " from the application's resource sources.\n"
           << "#pragma once\n\n#include <cstdint>\n\n"
           << "inline constexpr int16_t resource_ids_" << type_text << "[] = {";
    for (size_t i = 0; i < ids.size(); ++i)
        header << (i % 12 == 0 ? "\n    " : " ") << ids[i] << ",";
    header << "\n};\n";
    std::string old;
    if (read_source(out_path, &old) && old == header.str())
        return 0;
    const std::string work = out_path + ".work";
    {
        std::ofstream out(work, std::ios::binary | std::ios::trunc);
        out << header.str();
        if (!out) {
            std::cerr << "rescomp: cannot write " << work << "\n";
            return 1;
        }
    }
    if (std::rename(work.c_str(), out_path.c_str()) != 0) {
        std::cerr << "rescomp: cannot write " << out_path << ": " << std::strerror(errno) << "\n";
        unlink(work.c_str());
        return 1;
    }
    return 0;
}

int compile(const std::string& out_path, const std::vector<std::string>& sources)
{
    std::vector<rescomp_item> items;
    if (!parse_sources(sources, &items))
        return 1;
    return write_resources(items, out_path);
}

// One line per resource in source form: type, id, name, attributes when set, then the text
// or, for data that is not a text, a hex block; the size follows in a comment.
void dump_one(tb_handle h, std::ostream& out)
{
    int16_t id = 0;
    tb_ostype type = 0;
    unsigned char name[256];
    tb_get_res_info(h, &id, &type, name);
    int16_t attrs = tb_get_res_attrs(h);
    int32_t size = tb_get_handle_size(h);
    std::string bytes(size > 0 ? *h : "", static_cast<size_t>(std::max(size, 0)));
    std::string form;
    if (rescomp_form_dump(type, id, std::string(reinterpret_cast<char*>(name + 1), name[0]), attrs, bytes, &form)) {
        out << form;
        return;
    }
    out << rescomp_type_text(type) << " " << id;
    if (name[0] > 0)
        out << " (" << rescomp_quote(std::string(reinterpret_cast<char*>(name + 1), name[0])) << ")";
    if (attrs != 0) {
        char text[16];
        std::snprintf(text, sizeof text, " attrs=0x%02x", static_cast<unsigned>(attrs & 0xFF));
        out << text;
    }
    if (rescomp_is_text(bytes))
        out << " " << rescomp_quote(bytes.substr(0, bytes.size() - 1));
    else
        out << " " << rescomp_hex(bytes);
    out << "  # " << size << " bytes\n";
}

int dump(const std::string& path)
{
    tb_fsspec file_spec{};
    if (!spec_of(file_of_companion(path), &file_spec)) {
        std::cerr << "rescomp: path too long: " << path << "\n";
        return 1;
    }
    int16_t ref = tb_res_open(&file_spec, tb_perm_read);
    if (ref < 0) {
        std::cerr << "rescomp: " << path << ": cannot be read as a resource file (error " << tb_res_error() << ")\n";
        return 1;
    }
    int16_t types = tb_count1_types();
    for (int16_t t = 1; t <= types; ++t) {
        tb_ostype type = 0;
        tb_get1_ind_type(&type, t);
        int16_t count = tb_count1_resources(type);
        for (int16_t i = 1; i <= count; ++i) {
            tb_handle h = tb_get1_ind_resource(type, i);
            if (!h) {
                std::cerr << "rescomp: " << path << ": resource error " << tb_res_error() << "\n";
                tb_res_close(ref);
                return 1;
            }
            dump_one(h, std::cout);
            tb_release_resource(h);
        }
    }
    tb_res_close(ref);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--dump")
        return dump(args[1]);
    if (args.size() >= 3 && args[0] == "-o")
        return compile(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    if (args.size() >= 5 && args[0] == "--ids" && args[2] == "-o")
        return write_ids(args[1], args[3], std::vector<std::string>(args.begin() + 4, args.end()));
    return usage();
}
