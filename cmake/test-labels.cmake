# Read by ctest after the discovered GoogleTest cases: labels them by suite,
# so a slow machine can run a subset (ctest -L). The s390x lane runs
# replay|savefile|pixels: whatever reads or writes bytes whose order could
# differ on a big-endian machine.
set(troka_label_suites
  replay "ReplayGames|ReplayFile"
  savefile "SaveFileTest|SaveInt|SaveFile|SaveKill|HostileSave"
  pixels "BlendBox|BackdropTest|Drawn|Pictures|GameFont|TextPlacement|Dialogs|Screens|ChallengeGrid|MenuFlow")
foreach(test IN LISTS troka_tests_TESTS)
  set(rest ${troka_label_suites})
  while(rest)
    list(POP_FRONT rest label suites)
    if(test MATCHES "^(${suites})\\.")
      set_tests_properties(${test} PROPERTIES LABELS ${label})
      break()
    endif()
  endwhile()
endforeach()
