# SPDX-License-Identifier: MIT
# The Windows program as a 64-bit installer (NSIS: Program Files, a Start-menu shortcut, an
# uninstaller) and as a portable zip. Included by packaging/CMakeLists.txt on Windows.
install(TARGETS harmodex RUNTIME DESTINATION .)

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
# Our copy of CPack's template carries the 64-bit Unicode target.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/windows)
include(CPack)
