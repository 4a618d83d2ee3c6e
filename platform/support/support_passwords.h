// The per-user password store: the passwords of named sites, kept apart from every other file
// in one file of the data folder that only its owner can read or write ("Site Passwords",
// mode 0600). The file is always written whole to a temporary file of the same folder and
// mode that then replaces it, under a lock, so copies of the program writing at once lose
// nothing and a killed program leaves the old or the new store, never half of one.
//
// Passwords leave the store only into memory; nothing here writes them anywhere else.
#pragma once

#include <cstdint>
#include <string>

inline constexpr size_t support_password_max = 255;

// The password kept for `label`: 0, -43 when there is none, or the error of reading the store.
int16_t support_password_read(const char* label, std::string* password);
// Keeps `password` for `label` (an empty one removes the label): 0, -1 for a password longer
// than support_password_max, or the error of writing the store.
int16_t support_password_write(const char* label, const std::string& password);
int16_t support_password_delete(const char* label);
// The store's path (empty without a data folder).
std::string support_password_store_path();
