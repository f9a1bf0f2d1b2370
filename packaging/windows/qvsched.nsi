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
;
; An installation over an earlier one keeps the schedule, the error log and
; the start at login. Before files are replaced or removed, every scheduler
; running from the folder is asked to end, as its window's close does without
; the question; one that was running is started again after an upgrade.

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
; Each running qvsched.exe has a hidden window of this class, titled with the
; program's full path, that ends it on WM_CLOSE (src/platform/win32/session.h).
!define STOP_REQUEST_CLASS "qvsched.StopRequest"
; How long a scheduler is given to end, in tenths of a second.
!define STOP_WAIT_TENTHS 200

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"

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

; The program's own icon, drawn by the Windows build.
!if /FileExists "${BUILD_DIR}/resources/qvsched.ico"
  !define MUI_ICON "${BUILD_DIR}/resources/qvsched.ico"
  !define MUI_UNICON "${BUILD_DIR}/resources/qvsched.ico"
!endif

Var SchedulerWasRunning
; The start at login an earlier installation left, as the Run key holds it.
Var StartAtLogin

!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartSchedulerUnlessRunning
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Asks every scheduler started from $INSTDIR\qvsched.exe to end, and waits
; until it has. One that does not end in time is named to the user, who may
; close it and try again; silently, or when the user gives up, the
; installation or uninstallation stops there, before any file is touched.
!macro STOP_SCHEDULERS un
Function ${un}StopSchedulers
  Push $0
  Push $1
  StrCpy $1 0
  find:
    FindWindow $0 "${STOP_REQUEST_CLASS}" "$INSTDIR\qvsched.exe"
    IntCmp $0 0 done
    StrCpy $SchedulerWasRunning 1
    DetailPrint "Asking the running scheduler to end"
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
  wait:
    IsWindow $0 0 find
    IntCmp $1 ${STOP_WAIT_TENTHS} late
    Sleep 100
    IntOp $1 $1 + 1
    Goto wait
  late:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "qvsched ($INSTDIR\qvsched.exe) is still running and did not end when asked.$\r$\n$\r$\nClose it (or end it in the Task Manager), then choose Retry." \
      /SD IDCANCEL IDRETRY retry
    Pop $1
    Pop $0
    Abort "qvsched ($INSTDIR\qvsched.exe) is still running: close it and run this again."
  retry:
    StrCpy $1 0
    Goto find
  done:
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro STOP_SCHEDULERS ""
!insertmacro STOP_SCHEDULERS "un."

; The finish page's "Run": not a second scheduler on the same schedule.
Function StartSchedulerUnlessRunning
  FindWindow $0 "${STOP_REQUEST_CLASS}" "$INSTDIR\qvsched.exe"
  ${If} $0 = 0
    Exec '"$INSTDIR\qvsched.exe"'
  ${EndIf}
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  Call StopSchedulers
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
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qvsched.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Start at login" SecLogin
  ; An entry for this program that qvsched --autostart made (it may name a
  ; schedule) stays as it is.
  StrLen $0 '"$INSTDIR\qvsched.exe"'
  StrCpy $1 $StartAtLogin $0
  ${If} $1 != '"$INSTDIR\qvsched.exe"'
    WriteRegStr HKCU "${RUN_KEY}" "qvsched" '"$INSTDIR\qvsched.exe"'
  ${EndIf}
SectionEnd

; An installation over an earlier one that started at login and now should
; not: the earlier entry goes.
Section "-" SecLoginCleanup
  ${IfNot} ${SectionIsSelected} ${SecLogin}
    DeleteRegValue HKCU "${RUN_KEY}" "qvsched"
  ${EndIf}
SectionEnd

; A scheduler that ran before the upgrade runs again, as the Start menu
; starts it.
Section "-" SecRestart
  ${If} $SchedulerWasRunning = 1
    Exec '"$INSTDIR\qvsched.exe"'
  ${EndIf}
SectionEnd

Function .onInit
  StrCpy $SchedulerWasRunning 0
  ; An upgrade keeps the start at login that was chosen before.
  ReadRegStr $StartAtLogin HKCU "${RUN_KEY}" "qvsched"
  ${If} $StartAtLogin != ""
    SectionSetFlags ${SecLogin} ${SF_SELECTED}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/STARTATLOGIN" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecLogin} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT}" UnSecProgram
  SectionIn RO
  Call un.StopSchedulers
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
