// Commands on whole movie files outside the encoding road: a movie flattened in place and
// the text of an HREF track's sample.
#pragma once

#include <cstdint>
#include <string>

// While it lives, the flattening of movie files reports to the shell's progress window.
class qt_movie_progress_scope {
public:
    qt_movie_progress_scope();
    ~qt_movie_progress_scope();
    qt_movie_progress_scope(const qt_movie_progress_scope&) = delete;
    qt_movie_progress_scope& operator=(const qt_movie_progress_scope&) = delete;
};

// Flattens a movie file in place (movie atom first, same name): it is written into a free
// temporary name beside it ("<name> flat 1" ... 98) that then takes the file's name in one
// step, so the file is never missing or partly written. 0, -999 after reporting that all 98
// temporary names are taken, or the error of the flatten or the move (the file unchanged).
int16_t qt_flat_in_place(const std::string& file);

// The text of an HREF sample: "A" when the movie loads at once, "<url>", then "T<target>" when
// there is a target. The characters that would end the URL early ('<', '>' and spaces) are
// percent-encoded.
std::string qt_make_href_text(bool auto_load, const std::string& url, const std::string& target);
