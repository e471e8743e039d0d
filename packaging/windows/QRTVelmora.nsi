; QRT Velmora installer for Windows x64 (built with makensis by scripts/windows/package.sh).
;
; Installs the VST3 bundles and CLAP modules where Windows hosts look for them
; (%CommonProgramFiles%\VST3 and \CLAP), the manual, the editor's fonts and their
; licences into the program folder, creates the
; user preset folders in the installing user's Documents folder, writes the manual's
; path into the user's settings and registers an uninstaller. The uninstaller removes
; exactly the files and folders this installer made (listed in the generated files.nsh)
; and never the user's presets or settings: preset folders go only when empty.
;
; Defines passed by the packaging script:
;   VERSION     "2.2.0.0"
;   STAGE       folder holding VST3\, CLAP\ and Program\ (Fonts\, Licences\, Manual\)
;   FILES_NSH   the generated install/uninstall lists
;   MANUAL_FILE the manual's main file below Manual\ ("" when there is no manual)
;   OUTFILE     the installer to write

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "QRT Velmora"
!define MAKER "Vantreel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${MAKER} ${PRODUCT}"
!define SETTINGS_KEY "SOFTWARE\Vantreel\QRTVL1"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${MAKER}\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${MAKER}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer (VST3 and CLAP, x64)"
VIAddVersionKey "LegalCopyright" "${MAKER}"

!include "${FILES_NSH}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Plug-ins"
  SetOutPath "$COMMONFILES64\VST3"
  !insertmacro InstallVST3
  SetOutPath "$COMMONFILES64\CLAP"
  !insertmacro InstallCLAP
  SetOutPath "$INSTDIR"
  !insertmacro InstallProgram
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The installer records where everything went, so the uninstaller finds the same
  ; Common Files folder even if the system's changes meanwhile.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "CommonFiles" "$COMMONFILES64"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; Per user: the preset folders the plug-in also makes on first use, and the manual's
  ; path, which the plug-in reads but never writes.
  SetShellVarContext current
  CreateDirectory "$DOCUMENTS\${MAKER}\User Presets\${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UserDocuments" "$DOCUMENTS"
  !if "${MANUAL_FILE}" != ""
    WriteRegStr HKCU "${SETTINGS_KEY}" "ManualPath" "$INSTDIR\Manual\${MANUAL_FILE}"
  !endif
  SetShellVarContext all
SectionEnd

Section "Uninstall"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "CommonFiles"
  StrCmp $0 "" 0 +2
    StrCpy $0 "$COMMONFILES64"
  !insertmacro UninstallVST3 "$0\VST3"
  !insertmacro UninstallCLAP "$0\CLAP"
  !insertmacro UninstallProgram "$INSTDIR"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\${MAKER}"

  ; The manual's path only when it is still the one this installation wrote; the user's
  ; other settings (zoom, hints, clipboard preset) stay.
  !if "${MANUAL_FILE}" != ""
    ReadRegStr $1 HKCU "${SETTINGS_KEY}" "ManualPath"
    StrCmp $1 "$INSTDIR\Manual\${MANUAL_FILE}" 0 +2
      DeleteRegValue HKCU "${SETTINGS_KEY}" "ManualPath"
    DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKCU "SOFTWARE\Vantreel"
  !endif

  ; Preset folders go only when nothing is in them: the user's presets always stay.
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "UserDocuments"
  StrCmp $2 "" done_presets
    RMDir "$2\${MAKER}\User Presets\${PRODUCT}"
    RMDir "$2\${MAKER}\User Presets"
    RMDir "$2\${MAKER}"
  done_presets:
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
