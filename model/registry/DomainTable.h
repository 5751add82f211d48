#pragma once

#include <cstddef>
#include <string>

// The fixed table of every registered data class: its type id, the name under
// which its objects travel as XML elements, the class that is created for it
// and the name of its list element. The table is constant and may be read by
// any thread.

// The model area that builds a row's class; only used to report which rows
// still lack a class.
enum class DomainArea {
    Value,       // generic and composite value classes of the base library
    Device,      // device settings
    Network,     // network settings and services
    Video,       // video streams and encoding
    ImageAudio,  // image, OSD and audio
    Storage,     // recording and storage
    Alarm,       // alarms
    Analytics,   // video analytics
    Ptz,         // pan/tilt/zoom
    Display,     // local display and decoding
    Body,        // command bodies (class names begin with "Et")
};

// Name of an area as used in reports ("Value", "Device", ...).
const char* domainAreaName(DomainArea area);

// listNameOverride of the rows whose list is registered under the bare
// registered name, without "List" (as the Parts of those classes file them).
// A name without "List" never reaches the list table through
// DomainFactory::createDomainByName, so no body element makes these lists;
// "<Name>List" is no list name either (the registry still writes a list of
// them under "<Name>List"). Only a direct createDomainList(name) finds them.
extern const char kBareListName[];

struct DomainTableEntry {
    int typeId;                    // the id that the class's objects carry
    const char* name;              // registered (element) name, matched case-sensitively
    const char* className;         // the class created for the name
    const char* listNameOverride;  // list element name when not name + "List" (kBareListName:
                                   // the name itself), else null
    DomainArea area;
};

// Number of rows (620).
std::size_t domainTableSize();
// Row k in table order, 0 <= k < domainTableSize(). The order decides which
// row a name that is registered twice finds: the earlier one.
const DomainTableEntry& domainTableEntry(std::size_t k);

// The list element name of a row: its override (the bare name for
// kBareListName), or its name followed by "List".
std::string domainListName(const DomainTableEntry& entry);

// Index of the first row registered under name, or -1.
int findDomainByName(const std::string& name);
// Index of the first row whose list element name is listName, or -1.
int findDomainByListName(const std::string& listName);
// Index of the one row with typeId, or -1 (99999, the list id, is no row).
int findDomainByTypeId(int typeId);
