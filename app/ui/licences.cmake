# The licence texts of the libraries the program links, copied from their Debian packages into
# <program folder>/licences/<package>.txt, and the about box's list of them (licences.h). Each entry:
# the link's caption, the Debian package whose copyright file holds the text, the acknowledgement.
set(hbx_licences
  "Qt|libqt6core6|Qt 6 (Core, GUI, Widgets, Network, OpenGL), The Qt Company Ltd. and contributors"
  "Qt SVG|libqt6svg6|Qt SVG, the tool-bar and menu icons"
  "Qt Charts|libqt6charts6|Qt Charts, the reflectance profile"
  "SQLite|libsqlite3-0|SQLite, the lookup table"
  "Lua|liblua5.4-0|Lua 5.4, Lua.org, PUC-Rio: the plug-in and report scripts"
  "libpng|libpng16-16|libpng, the PNG reference library"
  "zlib|zlib1g|zlib, Jean-loup Gailly and Mark Adler"
  "OpenCV|libopencv-core406|OpenCV, the image processing of the direct part mark decoding"
  "libusb|libusb-1.0-0|libusb, the reader's USB transport"
  "Linux-PAM|libpam0g|Linux-PAM, the login"
  "libacl|libacl1|libacl, the access lists of the shared configuration"
  "libglvnd|libopengl0|libglvnd, the OpenGL dispatch of the camera view"
  "GCC runtime|libstdc++6|The GNU C++ runtime libraries")

set(licence_dir ${HBX_STAGE_DIR}/licences)
set(licence_files)
set(licence_entries "")
foreach(entry ${hbx_licences})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 caption)
  list(GET parts 1 package)
  list(GET parts 2 thanks)
  set(source /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${source})
    message(WARNING "No licence text for ${caption}: ${source} is missing; the about box leaves it out")
    continue()
  endif()
  add_custom_command(OUTPUT ${licence_dir}/${package}.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${licence_dir}/${package}.txt
    DEPENDS ${source} VERBATIM)
  list(APPEND licence_files ${licence_dir}/${package}.txt)
  string(APPEND licence_entries "    {\"${caption}\", \"${package}.txt\", \"${thanks}\"},\n")
endforeach()
add_custom_target(hbx_licences ALL DEPENDS ${licence_files})
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/licences.h CONTENT
"// Made by licences.cmake: the libraries whose licence texts lie in <program folder>/licences/.
#pragma once

namespace hbx::ui {

struct LicenceText {
    const char* caption; // the link's caption
    const char* file;    // below licences/
    const char* thanks;  // the acknowledgement line
};

inline constexpr LicenceText kLicenceTexts[] = {
${licence_entries}};

} // namespace hbx::ui
")
target_include_directories(hbx_appui PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
add_dependencies(hbx_appui hbx_licences)
