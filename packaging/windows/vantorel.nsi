; The Windows installer: welcome, the licence, for all users or for this user alone, the
; folder, a desktop shortcut if wanted, progress, and a finish page that can start the game;
; a Start-menu shortcut, an entry in the list of installed programs, and an uninstaller.
; scripts/build-windows runs
;   makensis -DVERSION=x.y.z -DSTAGE=<folder with the files> -DICON=<vantorel.ico>
;            -DDATA_FILES_NSH=<data-files.nsh> -DOUTFILE=<setup.exe> vantorel.nsi
; A 64-bit installer for a 64-bit game: it runs only where the game does, and writes to the
; 64-bit Program Files and registry without redirection.
;
; Silent installs: /S installs for all users when run as administrator, otherwise for this user;
; /S /CurrentUser installs for this user alone (into %LOCALAPPDATA%\Programs, no administrator
; rights needed), /S /AllUsers for all users (into Program Files).
Unicode true
Target amd64-unicode

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantorel"

Name "Vantorel ${VERSION}"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma
BrandingText "Vantorel ${VERSION}"

; Administrators choose all users or themselves; anyone else installs for themselves. The
; folder and the choice of an earlier install are found again for an upgrade in place.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Vantorel"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "This installs Vantorel ${VERSION}, a three-reel slot machine in 256 colours, with pxtool for looking into its pictures and animations.$\r$\n$\r$\nYour bankroll is kept in your own application data folder (%APPDATA%\marzelcd); installing, upgrading and uninstalling leave it there.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\vantorel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Vantorel"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the player's guide"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The files the installer puts into the folder; the uninstaller removes these and no others.
; DATA_FILES (the game's data set, from the build's list of data files) comes from the
; generated include that DATA_FILES_NSH names.
!include "${DATA_FILES_NSH}"
!macro INSTALLED_FILES DO
  !insertmacro ${DO} "vantorel.exe"
  !insertmacro ${DO} "pxtool.exe"
  !insertmacro DATA_FILES ${DO}
  !insertmacro ${DO} "README.txt"
  !insertmacro ${DO} "LICENSE.txt"
!macroend
!macro INSTALL_FILE NAME
  File "${STAGE}\${NAME}"
!macroend
!macro REMOVE_FILE NAME
  Delete "$INSTDIR\${NAME}"
!macroend

; Earlier builds kept the bankroll beside the game; it moves to where the game now keeps it,
; unless a bankroll is already there (then the old one stays where it was, untouched).
!macro KEEP_OLD_BANKROLL
  ${If} ${FileExists} "$INSTDIR\slots.dat"
    SetShellVarContext current
    ${IfNot} ${FileExists} "$APPDATA\marzelcd\slots.dat"
      CreateDirectory "$APPDATA\marzelcd"
      Rename "$INSTDIR\slots.dat" "$APPDATA\marzelcd\slots.dat"
      Delete "$INSTDIR\slots.dat.lock"
    ${EndIf}
    ${If} $MultiUser.InstallMode == "AllUsers"
      SetShellVarContext all
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Vantorel" SecGame
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro KEEP_OLD_BANKROLL
  ; The data lie beside the game; the shortcuts start it in its own folder. Installing over an
  ; earlier version replaces its files in place.
  !insertmacro INSTALLED_FILES INSTALL_FILE
  ; The install's mark: the game never writes its bankroll into a folder that holds it.
  FileOpen $0 "$INSTDIR\INSTALLED" w
  FileWrite $0 "Installed game data, shared by every user. The game keeps each player's bankroll in %APPDATA%\marzelcd.$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Vantorel"
  CreateShortCut "$SMPROGRAMS\Vantorel\Vantorel.lnk" "$INSTDIR\vantorel.exe" "" "$INSTDIR\vantorel.exe" 0
  CreateShortCut "$SMPROGRAMS\Vantorel\Player's guide.lnk" "$INSTDIR\README.txt"
  CreateShortCut "$SMPROGRAMS\Vantorel\Uninstall Vantorel.lnk" "$INSTDIR\uninstall.exe"

  ; SHCTX: the machine's list for all users, the user's own list otherwise.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Vantorel"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Vantorel developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantorel.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Desktop shortcut" SecDesktop
  CreateShortCut "$DESKTOP\Vantorel.lnk" "$INSTDIR\vantorel.exe" "" "$INSTDIR\vantorel.exe" 0
SectionEnd

; Removes what the installer put there, by name; the player's bankroll under %APPDATA% stays,
; and so does one an earlier build left in the folder when it could not be moved.
Section "Uninstall"
  !insertmacro KEEP_OLD_BANKROLL
  !insertmacro INSTALLED_FILES REMOVE_FILE
  Delete "$INSTDIR\INSTALLED"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Vantorel\Vantorel.lnk"
  Delete "$SMPROGRAMS\Vantorel\Player's guide.lnk"
  Delete "$SMPROGRAMS\Vantorel\Uninstall Vantorel.lnk"
  RMDir "$SMPROGRAMS\Vantorel"
  Delete "$DESKTOP\Vantorel.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
