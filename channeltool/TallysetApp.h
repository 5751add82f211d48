#pragma once

// Tallyset's application object: parses the command line, reads the
// settings file and runs the main dialog modally.

#include <string>

#include "channeltool/CommandLine.h"
#include "platform/mfc/Dialog.h"

class CTallysetApp : public CWinApp {
public:
    // The command line: the program's arguments joined by spaces.
    void setCommandLine(const std::string& text) { m_commandLine = text; }
    BOOL InitInstance() override;

    // What the command line gave (after InitInstance).
    const ToolCommandLine& getValues() const { return m_values; }

private:
    std::string m_commandLine;
    ToolCommandLine m_values;
};
