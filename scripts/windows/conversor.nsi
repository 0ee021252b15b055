; The Windows installer (scripts/windows-build): the program's folder as staged for the zip, a
; Start-menu entry with the program's icon, an uninstaller; /S installs silently.
; Given by makensis -D: VERSION (1.0.0.44), PRODUCT_VERSION (1.0.0.0), STAGE (the staged folder),
; OUTFILE, ICON, FILES_NSH (the uninstaller's list of the staged files), SIZE_KIB (what the staged
; folder takes, for the uninstall entry).
; A 64-bit installer for a 64-bit program (it also runs where only 64-bit Windows programs can).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Conversor"

Name "Conversor ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Conversor"
InstallDirRegKey HKLM "${KEY}" "InstallLocation"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\PortugueseBR.nlf"

VIProductVersion "${PRODUCT_VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "Conversor Paradox/Mysql"
VIAddVersionKey /LANG=0 "CompanyName" "Velmora"
VIAddVersionKey /LANG=0 "LegalCopyright" "Velmora"
VIAddVersionKey /LANG=0 "FileDescription" "Instalação do Conversor"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${PRODUCT_VERSION}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Conversor"
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\desinstalar.exe"
  CreateDirectory "$SMPROGRAMS\Conversor"
  CreateShortcut "$SMPROGRAMS\Conversor\Conversor.lnk" "$INSTDIR\conversor.exe" "" "$INSTDIR\conversor.exe" 0
  CreateShortcut "$SMPROGRAMS\Conversor\Desinstalar o Conversor.lnk" "$INSTDIR\desinstalar.exe"
  WriteRegStr HKLM "${KEY}" "DisplayName" "Conversor"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "Publisher" "Velmora"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\conversor.exe"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "EstimatedSize" ${SIZE_KIB}
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there goes: the folder may have been chosen with other files in it.
Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\Conversor\Conversor.lnk"
  Delete "$SMPROGRAMS\Conversor\Desinstalar o Conversor.lnk"
  RMDir "$SMPROGRAMS\Conversor"
  !include "${FILES_NSH}"
  Delete "$INSTDIR\desinstalar.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
