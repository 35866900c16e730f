@echo off
rem Kembrix every night, as a scheduled task.
rem
rem Set BBSDIR to the folder that holds KEMBRIX.CFG and LEVELS to the levels
rem to list, then run this file once from an ordinary command prompt (no
rem administrator's prompt is needed for a task of one's own). It registers
rem the task "Kembrix file lists" for the user who runs it, every night at
rem 04:30, and asks for that user's Windows password, so that the task runs
rem whether or not the user is logged on.
rem
rem Each night the task runs this same file with the word "run": it changes
rem to BBSDIR, runs kembrix.exe once for each level with the final screen
rem discarded, and appends what the program writes on standard error (a
rem healthy run writes nothing there), after a line with the date and time,
rem to kembrix.log in BBSDIR. Keep this file where it is: the task names it.
rem
rem   schtasks /Query /TN "Kembrix file lists" /V /FO LIST   shows the task
rem   schtasks /Delete /TN "Kembrix file lists"              removes it
setlocal
set "BBSDIR=C:\BBS"
set "LEVELS=20 ALL"
set "TIME_OF_RUN=04:30"
set "TASK=Kembrix file lists"
rem kembrix.exe in the folder above this one, as the zip unpacks it.
for %%F in ("%~dp0..\kembrix.exe") do set "KEMBRIX=%%~fF"

if /i "%~1"=="run" goto run

rem No parentheses around the messages: a path may hold them.
if not exist "%BBSDIR%\KEMBRIX.CFG" goto no_configuration
if not exist "%KEMBRIX%" goto no_program
schtasks /Create /F /SC DAILY /ST %TIME_OF_RUN% /TN "%TASK%" /TR "\"%~f0\" run" /RU "%USERDOMAIN%\%USERNAME%" /RP *
exit /b %errorlevel%

:no_configuration
echo There is no KEMBRIX.CFG in "%BBSDIR%": set BBSDIR in "%~f0" first.
exit /b 1

:no_program
echo There is no kembrix.exe at "%KEMBRIX%": correct the line that sets KEMBRIX in "%~f0".
exit /b 1

:run
if not exist "%BBSDIR%\KEMBRIX.CFG" exit /b 1
cd /d "%BBSDIR%"
for %%L in (%LEVELS%) do call :level %%L
exit /b 0

rem One level: standard error kept apart first, so that the log gets a dated
rem line only for a run that had something to say.
:level
set "ERRORS=%TEMP%\kembrix-%~1.err"
"%KEMBRIX%" %1 >nul 2>"%ERRORS%"
set "SIZE=0"
for %%S in ("%ERRORS%") do set "SIZE=%%~zS"
if "%SIZE%"=="0" goto level_done
echo %DATE% %TIME% kembrix.exe %1>>kembrix.log
type "%ERRORS%" >>kembrix.log
:level_done
del "%ERRORS%" 2>nul
exit /b 0
