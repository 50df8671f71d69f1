// Opens the plug-in's editor in a window of our stand-in for the Windows
// services, as a host does, and saves the window as a PNG.
#pragma once

#include <string>

#include "tools/PluginHost.h"

struct EditorPictureOptions {
    bool about = false;  // press the emblem first, which shows the about panel
};

// Throws ToolFailure: plug-in when there is no editor or no window services,
// output when the picture cannot be written.
void saveEditorPicture(PluginHost& plugin, const std::string& pngPath, const EditorPictureOptions& options);
