#pragma once

#include <cstddef>
#include <string>

#include "base/BaseDomain.h"

// The registry of data classes. The names, type ids and classes of all rows
// are one fixed table (model/registry/DomainTable.h); the code that creates a
// row's object, list object and mapping object comes from the area that
// builds the class, through registerClass. A row whose class has not
// been registered answers every request as an unregistered name or id does:
// null, or false, with the registry's log line.
//
// Each area hands its rows over from one function, declared in
// <dir>/<Area>Domains.h and called only by registerModelDomains()
// (model/ModelDomains.h) or, for the command bodies, registerBodyDomains()
// (protocol/bodies_xml/BodyDomains.h), never from a static initialiser:
//
//   bool registerDeviceDomains() {
//       static const DomainClassInfo classes[] = {DEVICE_WORK_STATE_CLASSES(DOMAIN_CLASS_INFO)};
//       return DomainFactory::registerClasses(classes);
//   }
//
// The registry fills itself: the first look-up of the process (by name, by
// list name, by type id, or isClassRegistered) registers the data model's
// classes (registerModelDomains), once, whichever thread comes first; the
// command bodies join when the protocol's body parser is first made. An
// explicit registerModelDomains() or registerAllDomains() stays harmless.
//
// Look-ups keep no state and take no lock (beyond that first fill); they may
// run on several threads at once, also while classes are being registered. Every object they create
// belongs to the caller, who deletes it through its virtual destructor.
class DomainFactory {
public:
    // A new object of the class registered under name (the first row of that
    // name, matched exactly and case-sensitively), made by its default
    // constructor, so it carries the row's type id. Null, with the log line
    // "DomainFactory not have Domain(<name>)!! \n" at level 3, when no row has
    // that name or the row's class is not registered.
    static BaseDomain* createDomain(const std::string& name);

    // A new, empty list object (DomainVectorContainer of the row's class) for
    // a list element name: a row's name followed by "List", or one of the
    // five list names of their own ("PTZNorthV2List", "PTZPointParamV2List",
    // "PTZSpeedParamV2List", "PTZTraceCmdItemV1List", "ScanAbilityParamList"),
    // or the bare name of a row whose list is registered without "List"
    // (kBareListName in the table: "HeterlogousOutputParam", ...; for these
    // "<Name>List" gives null). The first matching row wins. Null with the
    // same log line as createDomain otherwise.
    static BaseDomain* createDomainList(const std::string& listName);

    // Any element name to a new object: a name that contains "List" anywhere
    // is first tried as a list name; when that gives null (or the name has no
    // "List"), the result of createDomain for the same name. A name known to
    // neither logs once per table tried and gives null. So the lists
    // registered under the bare name are made by no element name: the bare
    // name gives the single object, "<Name>List" null.
    static BaseDomain* createDomainByName(const std::string& name);

    // The element name under which object is written: the registered name of
    // its type id, or for a list object that of its element type id followed
    // by "List" (so a list of PTZNorth is named "PTZNorthList", a name that
    // createDomainList does not know). False, with getDomainName's log line
    // and name unchanged, for an id that is no row.
    static bool domainNameOf(const BaseDomain& object, std::string& name);

    // Fills the row info.typeId with the factories of info (a null factory
    // leaves that slot as it is). Before anything is stored, each factory is
    // tried once: the object must carry the row's id, the list object id 99999
    // with the row's id as element id, the mapping must not be null; and
    // info.name, when set, must be the row's registered name or class name.
    // Registering the same factories again is harmless. False, with a level-1 log line and
    // nothing stored, for an id that is no row, a failed check, or a slot that
    // holds another factory already.
    static bool registerClass(const DomainClassInfo& info);
    // registerClass for each entry; true when every one succeeded (all are
    // tried).
    static bool registerClasses(const DomainClassInfo* infos, std::size_t count);
    template <std::size_t N>
    static bool registerClasses(const DomainClassInfo (&infos)[N])
    {
        return registerClasses(infos, N);
    }

    // Whether the row of typeId has its object, list and mapping factories.
    static bool isClassRegistered(int typeId);

    // Whether look-ups fill the registry with the data model's classes (on by
    // default). Off, and before the first look-up, the registry holds only
    // what is registered explicitly: for tests of the registry itself.
    static void setSelfFilling(bool on);

private:
    // The registered name of typeId into name; false with the level-3 line
    // "[DomainFactory getDomainName 28] DomainFactory not have Domain(<id>) !! Failed\n"
    // and name unchanged when no row has that id.
    static bool getDomainName(int typeId, std::string& name);
};

// Makes mapping objects by type id.
class DomainXmlFactory {
public:
    // A new mapping object (<Class>Xml of the row's class; BaseDomainXml for
    // id 0), owned by the caller. Null, with the level-3 log line
    // "DomainXmlFactory not have DomainXml(<id>)!! \n", for an id that is no
    // row (99999 included) or whose mapping is not registered.
    static IDomainXml* createDomainXmlByType(int typeId);
};

// Fills object from node's element through the mapping of the object's type
// id (of its element type id for a list object); the element's name goes to
// name and is not compared with anything. False when object is null, the id
// has no mapping, the node holds no element (object untouched) or the mapping
// answers false (object may be partly filled). An empty node handle throws
// QKRuntimeError after the owning pointer's report; the mapping object is
// deleted on every path.
bool parseDomainXml(SafePointer<DomainXmlNode>& node, std::string& name, BaseDomain* object);
// The same from an element of a document the caller keeps, without a node:
// false when object is null, the id has no mapping or the mapping answers
// false.
bool parseDomainXmlElement(TiXmlElement& element, BaseDomain* object);

// Makes a new element called name, puts it into node (which drops what it
// held before) and writes object into it through the mapping of its type id
// (element type id for a list object). False, node untouched, when object is
// null or the id has no mapping; false with node holding the partly written
// element when the mapping fails.
bool createDomainXml(const std::string& name, const BaseDomain* object, SafePointer<DomainXmlNode>& node);

// Appends the printed form of object as an element called name, depth
// levels down, through the mapping of its type id: what createDomainXml
// followed by appendDomainXmlNodeText gives, without the tree where the
// mapping can print directly. False, text unchanged, when object is null, the
// id has no mapping or the mapping fails.
bool appendDomainXmlText(const std::string& name, const BaseDomain* object, unsigned depth,
                         std::string& text);

// Where the registry's log lines go: level and the formatted line. The
// default hands them to debugPrint (whose threshold lets none of them
// through). Passing null restores the default. Meant for tests.
using DomainLogSink = void (*)(int level, const char* line);
void setDomainLogSink(DomainLogSink sink);
