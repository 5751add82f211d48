#include "model/registry/DomainFactory.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/DomainEngine.h"
#include "base/Logger.h"
#include "model/ModelDomains.h"
#include "model/registry/DomainSlots.h"
#include "model/registry/DomainTable.h"

namespace {

void printToDebug(int level, const char* line)
{
    debugPrint(level, "%s", line);
}

std::atomic<DomainLogSink> g_logSink{nullptr};

const char* const kMissingDomain = "DomainFactory not have Domain(%s)!! \n";

// The slot of the row found by index, or null for -1.
DomainSlot* slotAt(int index)
{
    return index < 0 ? nullptr : &domainSlot(static_cast<std::size_t>(index));
}

// Checks that each factory of info builds what its row promises, deleting
// what it built. Writes the reason of a failure into why.
bool factoriesMatchRow(const DomainClassInfo& info, const DomainTableEntry& row, const char*& why)
{
    if (info.name != nullptr && std::strcmp(info.name, row.name) != 0 &&
        std::strcmp(info.name, row.className) != 0) {
        why = "name is neither the registered name nor the class name";
        return false;
    }
    if (info.createObject != nullptr) {
        std::unique_ptr<BaseDomain> object(info.createObject());
        if (!object || object->getTypeId() != row.typeId) {
            why = "object carries another type id";
            return false;
        }
    }
    if (info.createList != nullptr) {
        std::unique_ptr<DomainContainer> list(info.createList());
        if (!list || list->getTypeId() != DOMAIN_LIST_TYPE_ID || list->getElementTypeId() != row.typeId) {
            why = "list object carries another element type id";
            return false;
        }
    }
    if (info.createXml != nullptr) {
        std::unique_ptr<IDomainXml> xml(info.createXml());
        if (!xml) {
            why = "mapping factory gives null";
            return false;
        }
    }
    if (info.createXml != nullptr && info.desc != nullptr && info.desc().typeId != row.typeId) {
        why = "description carries another type id";
        return false;
    }
    return true;
}

// Stores fn into slot unless the slot holds another factory; null leaves it.
template <class Fn>
bool storeFactory(std::atomic<Fn>& slot, Fn fn)
{
    if (fn == nullptr) {
        return true;
    }
    Fn expected = nullptr;
    return slot.compare_exchange_strong(expected, fn) || expected == fn;
}

// True when slot is empty or already holds fn.
template <class Fn>
bool slotAccepts(const std::atomic<Fn>& slot, Fn fn)
{
    Fn present = slot.load();
    return fn == nullptr || present == nullptr || present == fn;
}

}  // namespace

int domainMappingTypeId(const BaseDomain& object)
{
    if (object.getTypeId() != DOMAIN_LIST_TYPE_ID) {
        return object.getTypeId();
    }
    // Only list objects carry the list id; the check guards against a class
    // that claims it without being one.
    return object.isListObject() ? static_cast<const DomainContainer&>(object).getElementTypeId()
                                 : DOMAIN_LIST_TYPE_ID;
}

DomainSlot& domainSlot(std::size_t k)
{
    // Never destroyed, so that look-ups stay valid while the process ends.
    static DomainSlot* const slots = new DomainSlot[domainTableSize()];
    return slots[k];
}

void domainLog(int level, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    DomainLogSink sink = g_logSink.load();
    (sink != nullptr ? sink : printToDebug)(level, line);
}

void setDomainLogSink(DomainLogSink sink)
{
    g_logSink.store(sink);
}

namespace {

std::atomic<bool> g_selfFilling{true};

}  // namespace

void fillDomainRegistry()
{
    if (!g_selfFilling.load(std::memory_order_acquire)) {
        return;
    }
    // registerModelDomains() runs its registrations once per process, the
    // first caller's thread doing them while any other waits.
    static_cast<void>(registerModelDomains());
}

void DomainFactory::setSelfFilling(bool on)
{
    g_selfFilling.store(on, std::memory_order_release);
}

BaseDomain* DomainFactory::createDomain(const std::string& name)
{
    fillDomainRegistry();
    DomainSlot* slot = slotAt(findDomainByName(name));
    CreateObjectFn create = slot != nullptr ? slot->createObject.load() : nullptr;
    if (create == nullptr) {
        domainLog(3, kMissingDomain, name.c_str());
        return nullptr;
    }
    return create();
}

BaseDomain* DomainFactory::createDomainList(const std::string& listName)
{
    fillDomainRegistry();
    DomainSlot* slot = slotAt(findDomainByListName(listName));
    CreateListFn create = slot != nullptr ? slot->createList.load() : nullptr;
    if (create == nullptr) {
        domainLog(3, kMissingDomain, listName.c_str());
        return nullptr;
    }
    return create();
}

namespace {

// The last few names this thread made objects of, with their factories: a
// command body names the same few elements again and again. Only a name found
// at the first look (no log line on the way) is kept; a slot never loses its
// factory once set, so a kept name stays right.
class RecentNames {
public:
    BaseDomain* create(const std::string& name) const
    {
        for (const Entry& entry : entries_) {
            if (entry.name == name) {
                return entry.createList != nullptr ? entry.createList() : entry.createObject();
            }
        }
        return nullptr;
    }
    void keep(const std::string& name, CreateObjectFn createObject, CreateListFn createList)
    {
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % kEntries;
        entry.name = name;
        entry.createObject = createObject;
        entry.createList = createList;
    }

private:
    struct Entry {
        std::string name;
        CreateObjectFn createObject = nullptr;
        CreateListFn createList = nullptr;
    };
    static constexpr std::size_t kEntries = 8;
    Entry entries_[kEntries];
    std::size_t next_ = 0;
};

}  // namespace

BaseDomain* DomainFactory::createDomainByName(const std::string& name)
{
    thread_local RecentNames recent;
    if (BaseDomain* object = recent.create(name)) {
        return object;
    }
    const bool listName = name.find("List") != std::string::npos;
    fillDomainRegistry();
    DomainSlot* slot = slotAt(listName ? findDomainByListName(name) : findDomainByName(name));
    if (slot != nullptr) {
        CreateListFn createList = listName ? slot->createList.load() : nullptr;
        CreateObjectFn createObject = listName ? nullptr : slot->createObject.load();
        if (createList != nullptr || createObject != nullptr) {
            recent.keep(name, createObject, createList);
            return createList != nullptr ? createList() : createObject();
        }
    }
    // Not found at the first look: the full search, with its log lines.
    if (listName) {
        if (BaseDomain* list = createDomainList(name)) {
            return list;
        }
    }
    return createDomain(name);
}

bool DomainFactory::getDomainName(int typeId, std::string& name)
{
    const int index = findDomainByTypeId(typeId);
    if (index < 0) {
        domainLog(3, "[%s %s %d] DomainFactory not have Domain(%d) !! Failed\n", "DomainFactory",
                  "getDomainName", 28, typeId);
        return false;
    }
    name = domainTableEntry(static_cast<std::size_t>(index)).name;
    return true;
}

bool DomainFactory::domainNameOf(const BaseDomain& object, std::string& name)
{
    const bool isList = object.getTypeId() == DOMAIN_LIST_TYPE_ID;
    if (!getDomainName(domainMappingTypeId(object), name)) {
        return false;
    }
    if (isList) {
        name += "List";
    }
    return true;
}

bool DomainFactory::registerClass(const DomainClassInfo& info)
{
    const int index = findDomainByTypeId(info.typeId);
    if (index < 0) {
        domainLog(1, "DomainFactory cannot register type id %d: no such row\n", info.typeId);
        return false;
    }
    const DomainTableEntry& row = domainTableEntry(static_cast<std::size_t>(index));
    const char* why = nullptr;
    if (!factoriesMatchRow(info, row, why)) {
        domainLog(1, "DomainFactory cannot register %s (%d): %s\n", row.className, row.typeId, why);
        return false;
    }
    DomainSlot& slot = domainSlot(static_cast<std::size_t>(index));
    if (!slotAccepts(slot.createObject, info.createObject) ||
        !slotAccepts(slot.createList, info.createList) || !slotAccepts(slot.createXml, info.createXml) ||
        (info.createXml != nullptr && !slotAccepts(slot.desc, info.desc))) {
        domainLog(1, "DomainFactory cannot register %s (%d): registered already\n", row.className,
                  row.typeId);
        return false;
    }
    // The description counts only with the mapping factory it belongs to.
    return storeFactory(slot.createObject, info.createObject) &&
           storeFactory(slot.createList, info.createList) && storeFactory(slot.createXml, info.createXml) &&
           (info.createXml == nullptr || storeFactory(slot.desc, info.desc));
}

bool DomainFactory::registerClasses(const DomainClassInfo* infos, std::size_t count)
{
    bool all = true;
    for (std::size_t k = 0; k < count; ++k) {
        all = registerClass(infos[k]) && all;
    }
    return all;
}

bool DomainFactory::isClassRegistered(int typeId)
{
    fillDomainRegistry();
    DomainSlot* slot = slotAt(findDomainByTypeId(typeId));
    return slot != nullptr && slot->createObject.load() != nullptr && slot->createList.load() != nullptr &&
           slot->createXml.load() != nullptr;
}
