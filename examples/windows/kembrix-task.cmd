@echo off
rem Registers a scheduled task that writes the lists for level 20 and for
rem ALL every night at 04:30, as a crontab line does on Linux. Edit BBSDIR
rem (the folder that holds KEMBRIX.CFG) and run this once from an
rem administrator's command prompt.
set BBSDIR=C:\DOSBox\drive_c\KEMBRIX
schtasks /Create /F /SC DAILY /ST 04:30 /TN "Kembrix file lists" ^
  /TR "cmd /c cd /d %BBSDIR% && kembrix.exe 20 >nul && kembrix.exe ALL >nul"
