# SPDX-License-Identifier: MIT
# The Windows program as a 64-bit installer (NSIS: Program Files, a Start-menu shortcut, an
# uninstaller) and as a portable zip, configured through CPack's variables on CMake's own NSIS
# template. Included by packaging/CMakeLists.txt on Windows.
install(TARGETS harmodex RUNTIME DESTINATION .)
# Beside the program, as texts that open with a double click: its licence, and those of the
# compiler's runtime libraries that the statically linked program holds.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/windows/THIRD-PARTY-NOTICES.txt DESTINATION .)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Harmodex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Harmodex)
set(CPACK_PACKAGE_HOMEPAGE_URL http://harmodex.example/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shows a musical chord on the piano keyboard and plays it")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Harmodex)
set(CPACK_PACKAGE_FILE_NAME Harmodex-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
# Start menu: Harmodex\Harmodex.lnk starting the program.
set(CPACK_PACKAGE_EXECUTABLES harmodex Harmodex)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME Harmodex)
set(CPACK_NSIS_PACKAGE_NAME Harmodex)
set(CPACK_NSIS_INSTALLED_ICON_NAME harmodex.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/app/resources/harmodex.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/app/resources/harmodex.ico)
set(CPACK_NSIS_URL_INFO_ABOUT http://harmodex.example/)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The shortcut and the finish page start the program where it is installed, not in a bin folder.
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN harmodex.exe)
# The MIT licence asks for no acceptance; CPack would show its English placeholder.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
# Written into the script's head. A 64-bit Unicode installer: an x86 one needs 32-bit Windows
# support, which a 64-bit Wine lacks. The line at the window's foot names the program, not NSIS
# (CPACK_NSIS_BRANDING_TEXT adds a /TRIM option that makensis rejects off Windows). CPack's
# uninstaller leaves the vendor's key behind, empty: it goes once the uninstall has succeeded.
set(CPACK_NSIS_DEFINES "Unicode true
Target amd64-unicode
BrandingText \"${CPACK_PACKAGE_NAME}\"
Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"
FunctionEnd")
# The values reach CPack as they are written here, quotes and backslashes too.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
