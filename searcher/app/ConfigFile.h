#pragma once

// Lanscout's configuration file "SearcherToolConfig.ini" in the folder
// "config" beside the program: the language, the presets of the settings
// form, every text of the dialogs (section "UI_<language>") and whether the
// logo is shown. The program only reads it; a missing file, section or key
// reads as the reader's default.

#include <string>
#include <vector>

// Limits of the values read, in bytes (longer values are cut, never in the
// middle of a UTF-8 character).
constexpr unsigned kNetworkTextSize = 256;  // SubnetMask, Gateway, DNS: 255 bytes
constexpr unsigned kAccountTextSize = 512;  // UserName, Password: 511 bytes
constexpr unsigned kUITextSize = 256;

// out = "<program folder>config/SearcherToolConfig.ini". False when the
// program's folder cannot be determined (out unchanged).
bool getConfigFilePath(std::string& out);
// out = the folder's "logo.bmp" beside the configuration file. False as above.
bool getLogoFilePath(std::string& out);

// [LANGUAGE] language, default 1. Always true.
bool readLanguage(const std::string& path, int& out);
// [DEFAULT] key: the text (at most size - 1 bytes), empty when missing.
// Always true.
bool readDefaultText(const std::string& path, const std::string& key, unsigned size, std::string& out);
// [UI_<language>] key: the text (at most 255 bytes), replacing out's content
// in every case; empty when missing. Always true.
bool readUIText(const std::string& path, int language, const std::string& key, std::string& out);
// [LOGO] isSupport: true with out set when the value is "true" or "false"
// in any letter case; false (out untouched) for anything else or nothing.
bool readLogoSupport(const std::string& path, bool& out);

// A text with splitting at a separator.
class StringHelper {
public:
    StringHelper() = default;
    explicit StringHelper(const std::string& value) : text(value) {}
    virtual ~StringHelper() = default;

    // False when the separator or the text is empty or the separator does
    // not occur; else before/after the first occurrence, true.
    bool splitOnce(const std::string& separator, std::string& before, std::string& after) const;
    // The pieces between separators (empty pieces kept); out is cleared
    // first. Consumes text.
    void split(std::vector<std::string>& out, const std::string& separator);

    std::string text;
};

// The texts of one language section that the dialogs use.
struct UITexts {
    // Reads every key the dialogs use from path in the configured language.
    void load(const std::string& path);
    // The text of key ("" when missing).
    const std::string& get(const std::string& key) const;
    // The text of key, or fallback when it is empty.
    std::string getOr(const std::string& key, const std::string& fallback) const;

    std::vector<std::pair<std::string, std::string>> values;
};

// Every key of the language sections, in the order of the shipped file.
const std::vector<std::string>& uiTextKeys();
