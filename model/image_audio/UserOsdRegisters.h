#pragma once

// OSD content placed on a channel's picture: canvases, the OSD setting of a
// camera, and the overlay of cash-register and scanner data. The numbers are
// the device's; nothing checks them.

#include "base/DomainEngine.h"
#include "base/ValueClasses.h"
#include "model/device/ExternInterfaces.h"
#include "model/image_audio/OsdSettings.h"

// One OSD canvas: a rectangle with its own OSD items. The one form of this
// group that prints: a missing size, mode or area prints "getProperty get
// <attribute> failed \n" and reads 0; a missing "OSDInfoList" prints
// "getConfigNode NODE_OSD_INFO_LIST failed\n" and then, since the list
// reader gets no element, "parseDomainXmlNode objOSDInfoList failed\n", and
// empties the items. A missing "AreaParam" keeps the rectangle silently.
#define CanvasProper_FIELDS(F)                                   \
    F(Obj<AreaParam>, AreaParam, "AreaParam")                    \
    F(Int, FrontWidth, "FrontWidth", .msg(dom::Msg::Property))   \
    F(Int, FrontHeight, "FrontHeight", .msg(dom::Msg::Property)) \
    F(Int, AlignMode, "AlignMode", .msg(dom::Msg::Property))     \
    F(Int, AreaID, "AreaID", .msg(dom::Msg::Property))           \
    F(List<OSDInfo>, OSDInfoList, "OSDInfoList", .listMessages().nodeName("NODE_OSD_INFO_LIST"))
class CanvasProper : public BaseDomain {
    DOMAIN_MEMBERS(CanvasProper, BaseDomain)
};
DOMAIN_XML_CLASS(CanvasProper)

// The OSD display of a cash register's data. The cameras travel as
// "OSDCameraList" with "OSDCamera" items and are kept when the list child
// or its items are missing; items without the value are skipped.
#define CashRegistersParam_FIELDS(F)   \
    F(Bool, EnableFlag, "EnableFlag")  \
    F(Int, OSDTopX, "OSDTopX")         \
    F(Int, OSDTopY, "OSDTopY")         \
    F(Int, OSDLanguage, "OSDLanguage") \
    F(Int, Model, "Model")             \
    F(IntList, OSDCamera, "OSDCamera") \
    F(Obj<ExternInterface>, ExternInterface, "ExternInterface")
class CashRegistersParam : public BaseDomain {
    DOMAIN_MEMBERS(CashRegistersParam, BaseDomain)
};
DOMAIN_XML_CLASS(CashRegistersParam)

// The same display for a scanner, with a display number in place of the
// language and model.
#define ScanRegistersParam_FIELDS(F)   \
    F(Bool, EnableFlag, "EnableFlag")  \
    F(Int, OSDTopX, "OSDTopX")         \
    F(Int, OSDTopY, "OSDTopY")         \
    F(Int, DisplayNum, "DisplayNum")   \
    F(IntList, OSDCamera, "OSDCamera") \
    F(Obj<ExternInterface>, ExternInterface, "ExternInterface")
class ScanRegistersParam : public BaseDomain {
    DOMAIN_MEMBERS(ScanRegistersParam, BaseDomain)
};
DOMAIN_XML_CLASS(ScanRegistersParam)

// The OSD setting of one camera: the channel's shared settings and its
// canvases.
#define OSDUserParam_FIELDS(F)                               \
    F(Int, CameraId, "CameraId")                             \
    F(Obj<OSDGlobalParam>, OSDGlobalParam, "OSDGlobalParam") \
    F(List<CanvasProper>, CanvasProperList, "CanvasProperList")
class OSDUserParam : public BaseDomain {
    DOMAIN_MEMBERS(OSDUserParam, BaseDomain)
};
DOMAIN_XML_CLASS(OSDUserParam)

// clang-format off
#define USER_OSD_CLASSES(X) X(CanvasProper) X(CashRegistersParam) X(ScanRegistersParam) X(OSDUserParam)
// clang-format on
