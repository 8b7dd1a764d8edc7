# The tests for Windows, run under wine: one test a program, each started once through the
# cross-compiling emulator. A program that crashes under wine may still end with status 0 (wine's
# debugger takes the crash), so a run passes only when GoogleTest says every test passed.
function(q3al_add_core_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} $<TARGET_NAME_IF_EXISTS:q3al_unicode_icu> GTest::gtest
    GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${name} TIMEOUT 300 ENVIRONMENT "WINEDEBUG=-all;SDL_AUDIODRIVER=dummy"
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()

q3al_add_core_test(support_test SOURCES support/text_test.cpp LIBS q3al_support)
q3al_add_core_test(core_test
  SOURCES core/console_commands_test.cpp core/map_lists_test.cpp core/line_handler_test.cpp
          core/launch_patterns_test.cpp core/conversation_test.cpp core/media_control_test.cpp
          core/engine_lines_test.cpp core/key_messages_test.cpp
  LIBS q3al_core q3al_step_driver)
q3al_add_core_test(console_test
  SOURCES console/console_text_test.cpp console/windows_command_line_test.cpp
          console/command_queue_test.cpp console/exec_failure_test.cpp console/game_channel_test.cpp
  LIBS q3al_console q3al_engine_log q3al_test_support)
add_dependencies(console_test qgame_sim)
target_compile_definitions(console_test PRIVATE Q3AL_ENGINE_SIM_PATH="$<TARGET_FILE:qgame_sim>")
q3al_add_core_test(engine_log_test SOURCES engine_log/log_console_test.cpp engine_log/server_question_test.cpp
  LIBS q3al_engine_log q3al_test_support q3al_step_driver)
q3al_add_core_test(shell_test
  SOURCES shell/instance_lock_test.cpp shell/command_line_test.cpp shell/windows_text_test.cpp
          shell/timer_test.cpp shell/list_files_test.cpp
  LIBS q3al_shell q3al_test_support q3al_step_driver)
add_dependencies(shell_test qgame_sim)
target_compile_definitions(shell_test PRIVATE Q3AL_ENGINE_SIM_PATH="$<TARGET_FILE:qgame_sim>")
q3al_add_core_test(music_test SOURCES music/player_test.cpp music/watchers_test.cpp
  LIBS q3al_music q3al_step_driver)
q3al_add_core_test(menu_behaviour_test SOURCES menu/menu_behaviour_test.cpp LIBS q3al_menu_behaviour)
q3al_add_core_test(menu_test SOURCES menu/mod_discovery_test.cpp LIBS q3al_menu q3al_test_support)

# The simulator writes its console log where ioquake3 does, in the engine's home in the wine
# folder (%APPDATA%\Quake3), one home for every program: those that start it take turns, or one's
# game would overwrite the log that another's reads.
set_tests_properties(console_test shell_test PROPERTIES RESOURCE_LOCK engine_home)
