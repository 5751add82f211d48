#pragma once

// Builds a dialog template one control per line:
//
//     DialogTemplate t = DialogBuilder(IDD_ASK, 198, 113)
//                            .caption("Dialog")
//                            .font("MS Shell Dlg", 8)
//                            .label(IDC_LABEL, "Name:", {31, 21, 36, 8})
//                            .edit(IDC_NAME, {67, 17, 62, 16})
//                            .button(IDOK, "OK", {68, 72, 63, 14});
//
// Positions are in dialog units. Controls keep the order they are added in,
// which is the template order (tab order, radio groups).

#include <string>

#include "platform/mfc/Dialog.h"

// A control's place in dialog units: left, top, width, height.
struct DialogBox {
    int x, y, cx, cy;
};

class DialogBuilder {
public:
    DialogBuilder(int id, int cx, int cy);

    DialogBuilder& caption(const std::string& text);
    DialogBuilder& font(const std::string& name, int points);
    // The dialog is a page shown inside another dialog.
    DialogBuilder& child();

    DialogBuilder& control(ControlKind kind, int id, const std::string& text, DialogBox box,
                           unsigned style = StyleNone);
    DialogBuilder& label(int id, const std::string& text, DialogBox box, unsigned style = StyleNone);
    DialogBuilder& edit(int id, DialogBox box, unsigned style = StyleNone);
    DialogBuilder& button(int id, const std::string& text, DialogBox box, unsigned style = StyleNone);
    DialogBuilder& radio(int id, const std::string& text, DialogBox box, unsigned style = StyleNone);
    DialogBuilder& checkBox(int id, const std::string& text, DialogBox box, unsigned style = StyleNone);
    // A group box has no id of its own unless given one.
    DialogBuilder& groupBox(const std::string& text, DialogBox box, int id = -1);
    DialogBuilder& listView(int id, DialogBox box, unsigned style = StyleNone);
    DialogBuilder& comboBox(int id, DialogBox box, unsigned style = StyleNone);
    DialogBuilder& tabControl(int id, DialogBox box, unsigned style = StyleNone);
    // A static that shows the dialog's program icon.
    DialogBuilder& icon(int id, DialogBox box);

    const DialogTemplate& build() const { return result; }
    operator const DialogTemplate&() const { return result; }

private:
    DialogTemplate result;
};
