; The Windows installer: the game and its data into Program Files, a Start-menu shortcut, an
; entry in the list of installed programs, and an uninstaller. scripts/build-windows runs
;   makensis -DVERSION=x.y.z -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> vantorel.nsi
; A 64-bit installer for a 64-bit game: it runs only where the game does, and writes to the
; 64-bit Program Files and registry without redirection.
Target amd64-unicode

Name "Vantorel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vantorel"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Vantorel ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantorel"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Vantorel"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  ; The data lie beside the game; the shortcut starts it in its own folder.
  File "${STAGE}\vantorel.exe"
  File "${STAGE}\pxtool.exe"
  File "${STAGE}\slots.gxi"
  File "${STAGE}\vantor.gxi"
  File "${STAGE}\car.FLC"
  File "${STAGE}\car2.FLC"
  File "${STAGE}\chachafm.mid"
  File "${STAGE}\happyfm.mid"
  File "${STAGE}\README.txt"
  !if /FileExists "${STAGE}\LICENSE.txt"
    File "${STAGE}\LICENSE.txt"
  !endif
  ; The install's mark: the game never writes its bankroll into a folder that holds it.
  FileOpen $0 "$INSTDIR\INSTALLED" w
  FileWrite $0 "Installed game data, shared by every user. The game keeps each player's bankroll in %APPDATA%\marzelcd.$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Vantorel"
  CreateShortCut "$SMPROGRAMS\Vantorel\Vantorel.lnk" "$INSTDIR\vantorel.exe" "" "$INSTDIR\vantorel.exe" 0
  CreateShortCut "$SMPROGRAMS\Vantorel\Uninstall Vantorel.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vantorel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vantorel developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantorel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put there, by name; the player's bankroll under %APPDATA% stays.
Section "Uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\vantorel.exe"
  Delete "$INSTDIR\pxtool.exe"
  Delete "$INSTDIR\slots.gxi"
  Delete "$INSTDIR\vantor.gxi"
  Delete "$INSTDIR\car.FLC"
  Delete "$INSTDIR\car2.FLC"
  Delete "$INSTDIR\chachafm.mid"
  Delete "$INSTDIR\happyfm.mid"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\INSTALLED"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Vantorel\Vantorel.lnk"
  Delete "$SMPROGRAMS\Vantorel\Uninstall Vantorel.lnk"
  RMDir "$SMPROGRAMS\Vantorel"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
