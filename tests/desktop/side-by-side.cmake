# Read by ctest after the desktop tests are listed. Each desktop test needs a desktop to
# itself, so by default they run one at a time. scripts/test.sh starts several private
# desktops, names their environments' folder in BRISEL_DESKTOP_ENVS and hands ctest a
# resource file of as many "desktops": then each test takes a free one (on-desktop.sh enters
# it) and the tests run side by side, each keeping three of ctest's job slots for the real
# programs it starts.
if(EXISTS "$ENV{BRISEL_DESKTOP_ENVS}/desktops.json" AND brisel_desktop_tests_TESTS)
  set_tests_properties(${brisel_desktop_tests_TESTS} PROPERTIES RUN_SERIAL FALSE RESOURCE_GROUPS desktops:1
    PROCESSORS 3)
endif()
# On a clean tree ctest has no timings yet: the long real-programs road starts first, so it
# does not run alone at the end.
foreach(test IN LISTS brisel_desktop_tests_TESTS)
  if(test MATCHES "^(RealAppsRoad|AtspiOneThread)\\.")
    set_tests_properties(${test} PROPERTIES COST 100)
  endif()
endforeach()
