/*
 * Finds the configuration files beside the program and reads the language, texts and logo switch
 * from the INI file, and also cuts strings at separators. Loading the interface texts reads the
 * language first, since it names the section, and then every known key of that section. Lookups
 * afterwards are answered from memory, so a changed file shows only after another load.
 */
#include "searcher/app/ConfigFile.h"

#include "base/FileUtil.h"
#include "base/StringUtil.h"
#include "platform/inifile/PrivateProfile.h"

bool getConfigFilePath(std::string& out)
{
    std::string folder = programDirectory();
    if (folder.empty())
        return false;
    // The name is appended directly, so the folder text has to end with a separator already.
    out = folder + "config/SearcherToolConfig.ini";
    return true;
}

bool getLogoFilePath(std::string& out)
{
    std::string folder = programDirectory();
    if (folder.empty())
        return false;
    out = folder + "config/logo.bmp";
    return true;
}

bool readLanguage(const std::string& path, int& out)
{
    // A missing entry gives language 1, and the result is true all the same, so a caller cannot
    // tell a default from a stored value.
    out = GetPrivateProfileInt("LANGUAGE", "language", 1, path);
    return true;
}

bool readDefaultText(const std::string& path, const std::string& key, unsigned size, std::string& out)
{
    GetPrivateProfileString("DEFAULT", key, "", out, size, path);
    return true;
}

bool readUIText(const std::string& path, int language, const std::string& key, std::string& out)
{
    // The language number selects the section: 2 reads from UI_2.
    std::string section = "UI_" + std::to_string(language);
    GetPrivateProfileString(section, key, "", out, kUITextSize, path);
    return true;
}

bool readLogoSupport(const std::string& path, bool& out)
{
    std::string value;
    GetPrivateProfileString("LOGO", "isSupport", "", value, kUITextSize, path);
    // A missing entry arrives as an empty text, and stringToBool decides what that means for the
    // result.
    return stringToBool(value, out);
}

bool StringHelper::splitOnce(const std::string& separator, std::string& before, std::string& after) const
{
    // An empty separator would be found at position 0 each time and leave the text as long as
    // before, so the loop in split would never end.
    if (separator.empty() || text.empty())
        return false;
    size_t at = text.find(separator);
    if (at == std::string::npos)
        return false;
    before = text.substr(0, at);
    after = text.substr(at + separator.size());
    return true;
}

void StringHelper::split(std::vector<std::string>& out, const std::string& separator)
{
    out.clear();
    std::string before, after;
    // Cuts one piece off the front per round, using up the stored text: "a;;b" at ";" gives "a",
    // "" and "b", and "a;" gives "a" and "". An empty text yields one empty piece. Afterwards the
    // object holds just the last piece.
    while (splitOnce(separator, before, after)) {
        out.push_back(before);
        text = after;
    }
    out.push_back(text);
}

const std::vector<std::string>& uiTextKeys()
{
    // Built once, on the first call. UITexts::load reads exactly these keys, so a text whose key
    // is not listed is never found, and each spelling must match the file's.
    static const std::vector<std::string> keys = {
        "AppCaption",
        "Tab_MuticastSearch",
        "Tab_ActiveSearch",
        "label_LocalIPProtoVer",
        "button_ClearAll",
        "button_Motify",
        "label_DeviceID",
        "label_DeviceIP",
        "label_SubnetMask",
        "label_DefaultGateway",
        "label_PreferredDNSServer",
        "label_AlternateDNSServer",
        "label_UserName",
        "label_Password",
        "radiobutton_AutoGetIp",
        "radiobutton_UseIp",
        "groupbox_DNS",
        "label_Note",
        "listctrl_DeviceID",
        "listctrl_DevicePort",
        "listctrl_DeviceIP",
        "listctrl_ProductModel",
        "listctrl_SoftwareVer",
        "msg_motifySuccess",
        "msg_DeviceIPNull",
        "msg_DeviceSubnetMaskNull",
        "msg_searchStartFail",
        "msg_motifyFail",
        "msg_DeviceGatewayNull",
        "msg_PrimaryDNSIpNull",
        "msg_SpareDNSIpNull",
        "button_Start",
        "button_Stop",
        "label_BeginIP",
        "label_EndIP",
        "label_Port",
        "button_Add",
        "button_Delete",
        "button_Clear",
        "msg_NoDeviceSelected",
    };
    return keys;
}

void UITexts::load(const std::string& path)
{
    // Needed before a reload, because get returns the first match and would otherwise keep finding
    // the old texts.
    values.clear();
    int language = 1;
    readLanguage(path, language);
    for (const std::string& key : uiTextKeys()) {
        std::string text;
        readUIText(path, language, key, text);
        values.emplace_back(key, text);
    }
}

const std::string& UITexts::get(const std::string& key) const
{
    // Static because a reference is returned and must outlive the call. References to loaded texts
    // hold only until the next load.
    static const std::string empty;
    for (const auto& entry : values)
        if (entry.first == key)
            return entry.second;
    return empty;
}

std::string UITexts::getOr(const std::string& key, const std::string& fallback) const
{
    const std::string& text = get(key);
    // An entry that is present but empty counts as missing and gives the fallback too.
    return text.empty() ? fallback : text;
}
