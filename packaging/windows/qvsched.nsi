; The per-user installer of qvsched for Windows, built on any system with
; NSIS's makensis:
;
;   makensis -DBUILD_DIR=<folder with qvsched.exe> -DVERSION=0.1.0 \
;            -DOUTFILE=<installer.exe> packaging/windows/qvsched.nsi
;
; It installs into the user's own programs folder, without administrator
; rights: the schedule file lives beside qvsched.exe, so that folder must be
; one the user can write. Options (also for the silent mode, /S):
;   /STARTATLOGIN     start qvsched when the user logs in
;   /D=<folder>       install there instead (last on the command line)
; The uninstaller keeps the schedule (qvsched.ini) and the error log unless
; its "Remove the schedule" component is chosen, or /REMOVESCHEDULE given.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef BUILD_DIR
  !error "BUILD_DIR must name the folder that holds qvsched.exe"
!endif
!ifndef VERSION
  !error "VERSION must give the program's version"
!endif
!ifndef OUTFILE
  !define OUTFILE "qvsched-${VERSION}-win64.exe"
!endif

!define PRODUCT "Quorvex Scheduler"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\qvsched"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\qvsched"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "Quorvex"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Quorvex"

!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\qvsched.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${BUILD_DIR}/qvsched.exe"
  File /nonfatal "${BUILD_DIR}/qvschedctl.exe"
  File /nonfatal "${BUILD_DIR}/qvmonitor.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\qvsched.exe" "" "$INSTDIR\qvsched.exe" 0

  ; The entry of the system's list of installed programs, for this user.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Quorvex"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qvsched.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Start at login" SecLogin
  WriteRegStr HKCU "${RUN_KEY}" "qvsched" '"$INSTDIR\qvsched.exe"'
SectionEnd

; An installation over an earlier one that started at login and now should
; not: the earlier entry goes.
Section "-" SecLoginCleanup
  ${IfNot} ${SectionIsSelected} ${SecLogin}
    DeleteRegValue HKCU "${RUN_KEY}" "qvsched"
  ${EndIf}
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/STARTATLOGIN" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecLogin} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT}" UnSecProgram
  SectionIn RO
  DeleteRegValue HKCU "${RUN_KEY}" "qvsched"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\qvsched.exe"
  Delete "$INSTDIR\qvschedctl.exe"
  Delete "$INSTDIR\qvmonitor.exe"
  Delete "$INSTDIR\uninstall.exe"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Remove the schedule and the error log" UnSecSchedule
  Delete "$INSTDIR\qvsched.ini"
  ; What an interrupted save of the schedule left beside it.
  Delete "$INSTDIR\qvsched.ini.*"
  Delete "$INSTDIR\errors.log"
SectionEnd

; The folder goes only when nothing is left in it: a kept schedule keeps it.
Section "-un.Folder"
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESCHEDULE" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${UnSecSchedule} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
