/*
 * Collects a dialog's description into a single DialogTemplate. The constructor sets id and size,
 * the setters fill single fields, and the calls that add a control pass through control(), which
 * appends one DialogItem. Each step returns the same builder, so calls chain on one object until
 * the template is read from it.
 */
#include "platform/mfc/DialogBuilder.h"

DialogBuilder::DialogBuilder(int id, int cx, int cy)
{
    result.id = id;
    result.cx = cx;
    result.cy = cy;
}

DialogBuilder& DialogBuilder::caption(const std::string& text)
{
    result.caption = text;
    return *this;
}

DialogBuilder& DialogBuilder::font(const std::string& name, int points)
{
    // Without this call the template keeps its own defaults, an empty font name and 8 points.
    result.fontName = name;
    result.fontPoints = points;
    return *this;
}

DialogBuilder& DialogBuilder::child()
{
    result.child = true;
    return *this;
}

DialogBuilder& DialogBuilder::control(ControlKind kind, int id, const std::string& text, DialogBox box,
                                      unsigned style)
{
    // The braces fill DialogItem by position, so a reordering of its fields must be followed here;
    // a box {67, 17, 62, 16} lands in x, y, cx, cy.
    result.items.push_back(DialogItem{id, kind, text, box.x, box.y, box.cx, box.cy, style});
    return *this;
}

DialogBuilder& DialogBuilder::label(int id, const std::string& text, DialogBox box, unsigned style)
{
    return control(ControlKind::Static, id, text, box, style);
}

DialogBuilder& DialogBuilder::edit(int id, DialogBox box, unsigned style)
{
    return control(ControlKind::Edit, id, "", box, style);
}

DialogBuilder& DialogBuilder::button(int id, const std::string& text, DialogBox box, unsigned style)
{
    return control(ControlKind::PushButton, id, text, box, style);
}

DialogBuilder& DialogBuilder::radio(int id, const std::string& text, DialogBox box, unsigned style)
{
    return control(ControlKind::RadioButton, id, text, box, style);
}

DialogBuilder& DialogBuilder::checkBox(int id, const std::string& text, DialogBox box, unsigned style)
{
    return control(ControlKind::CheckBox, id, text, box, style);
}

DialogBuilder& DialogBuilder::groupBox(const std::string& text, DialogBox box, int id)
{
    // Left at its default the id is -1, so several group boxes of one template can carry the same
    // id.
    return control(ControlKind::GroupBox, id, text, box, StyleNone);
}

DialogBuilder& DialogBuilder::listView(int id, DialogBox box, unsigned style)
{
    return control(ControlKind::ListView, id, "", box, style);
}

DialogBuilder& DialogBuilder::comboBox(int id, DialogBox box, unsigned style)
{
    return control(ControlKind::ComboBox, id, "", box, style);
}

DialogBuilder& DialogBuilder::icon(int id, DialogBox box)
{
    return control(ControlKind::Icon, id, "", box, StyleNone);
}

DialogBuilder& DialogBuilder::tabControl(int id, DialogBox box, unsigned style)
{
    return control(ControlKind::TabControl, id, "", box, style);
}
