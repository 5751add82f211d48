#pragma once

// What a recorder can show and decode on its local outputs: the screen
// layouts it offers and, per layout mode, what each group of sub-windows can
// decode. Every read is lenient and silent; a missing list of objects empties
// that list, a missing resolution or sub-window list keeps its value.

#include "base/DomainEngine.h"
#include "model/video/ResolutionVideoSystem.h"

// A layout model and its number of pictures.
#define LayoutModel_FIELDS(F)  \
    F(Int, ModelId, "ModelId") \
    F(Int, PicNumber, "PicNumber")
class LayoutModel : public BaseDomain {
    DOMAIN_MEMBERS(LayoutModel, BaseDomain)
};
DOMAIN_XML_CLASS(LayoutModel)

#define LayoutAbility_FIELDS(F) F(List<LayoutModel>, LayoutModelList, "LayoutModelList")
class LayoutAbility : public BaseDomain {
    DOMAIN_MEMBERS(LayoutAbility, BaseDomain)
};
DOMAIN_XML_CLASS(LayoutAbility)

// The largest resolution a group of sub-windows can decode, and the numbers
// of those sub-windows ("SubWinList" with one "SubWin" item each).
#define SubWinDecodingAbility_FIELDS(F)                               \
    F(Obj<VideoResolution>, MaxVideoResolution, "MaxVideoResolution") \
    F(IntList, SubWinList, "SubWin")
class SubWinDecodingAbility : public BaseDomain {
    DOMAIN_MEMBERS(SubWinDecodingAbility, BaseDomain)
};
DOMAIN_XML_CLASS(SubWinDecodingAbility)

// What the sub-windows of one layout mode can decode.
#define LayoutDecodingAbility_FIELDS(F)  \
    F(Int, LayoutModeID, "LayoutModeID") \
    F(List<SubWinDecodingAbility>, SubWinDecodingAbilityList, "SubWinDecodingAbilityList")
class LayoutDecodingAbility : public BaseDomain {
    DOMAIN_MEMBERS(LayoutDecodingAbility, BaseDomain)
};
DOMAIN_XML_CLASS(LayoutDecodingAbility)

#define DecodingAbility_FIELDS(F) \
    F(List<LayoutDecodingAbility>, LayoutDecodingAbilityList, "LayoutDecodingAbilityList")
class DecodingAbility : public BaseDomain {
    DOMAIN_MEMBERS(DecodingAbility, BaseDomain)
};
DOMAIN_XML_CLASS(DecodingAbility)

// clang-format off
#define DISPLAY_DECODING_CLASSES(X) \
    X(LayoutModel) X(LayoutAbility) X(SubWinDecodingAbility) X(LayoutDecodingAbility) X(DecodingAbility)
// clang-format on
