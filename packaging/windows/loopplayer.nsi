; The 64-bit installer of loopplayer. makensis is given:
;   /DVERSION=3.0  /DSTAGE=<the installed layout>  /DLISTS=<folder of the file lists>
;   /DOUTFILE=<the installer to write>  /DICON=<its icon>
; and, to sign the uninstaller and the installer, /DSIGN=<command>, run
; with the file to sign in place of %1.
; LISTS holds install-files.nsh and uninstall-files.nsh, made from STAGE by
; filelist.cmake, so that the uninstaller removes what was installed and
; nothing else.
;
; Silent use: loopplayer-setup.exe /S [/AUTOSTART] [/D=folder]
; (/AUTOSTART: start with Windows for this account); uninstall.exe /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
!ifdef SIGN
  !uninstfinalize '${SIGN}'
  !finalize '${SIGN}'
!endif

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

!define PRODUCT "loopplayer"
!define TITLE "全自动循环视频播放器"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${TITLE} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
; No start from here: the installer runs as administrator, and so would
; a program it starts (its Apply would write every account's default
; settings). The page says where the program is started from.
!define MUI_FINISHPAGE_TEXT "$(Finished)"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString SecProgram ${LANG_SIMPCHINESE} "播放器"
LangString SecProgram ${LANG_ENGLISH} "Player"
LangString SecAutostart ${LANG_SIMPCHINESE} "开机时自动启动（当前账户）"
LangString SecAutostart ${LANG_ENGLISH} "Start with Windows (this account)"
LangString Needs64 ${LANG_SIMPCHINESE} "本程序需要 64 位 Windows 10 (1809) 或更高版本。"
LangString Finished ${LANG_SIMPCHINESE} "${TITLE} 已安装。请从开始菜单中的“${TITLE}”启动它。"
LangString Finished ${LANG_ENGLISH} "${TITLE} is installed. Start it from “${TITLE}” in the Start menu."
LangString Needs64 ${LANG_ENGLISH} "This program needs 64-bit Windows 10 (1809) or later."

Section "!$(SecProgram)" SecProgram
  SectionIn RO
  SetRegView 64
  SetShellVarContext all
  !include "${LISTS}\install-files.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\loopplayer.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${TITLE} (${PRODUCT})"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\loopplayer.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The account that installs (the one that logs in on a display computer)
; starts the player when it logs in; other accounts are left alone.
Section /o "$(SecAutostart)" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\loopplayer.exe"'
SectionEnd

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "$(Needs64)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecAutostart} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ; The administrator's default settings beside the program go with it;
  ; each account's own file (under its %APPDATA%) stays.
  Delete "$INSTDIR\videoconfig.ini"
  !include "${LISTS}\uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${TITLE}.lnk"
  ; Only a start entry that runs this copy.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 == '"$INSTDIR\loopplayer.exe"'
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
