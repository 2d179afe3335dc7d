# Read by ctest after the discovered GoogleTest cases: labels them by suite,
# so a slow machine can run a subset (ctest -L). The s390x lane runs
# replay|savefile|pixels: whatever reads or writes bytes whose order could
# differ on a big-endian machine. The emulated lanes leave out anyarch: tests
# whose outcome cannot depend on the machine the game is built for
# (docs/other-machines.md says why for each); it is matched first, so a test
# carries one label.
set(troka_label_tests
  # The monkey's own freeze detector against a fault planted through the harness.
  anyarch "Monkey\\.CatchesAPlantedFreeze"
  # What the host's kernel makes of SIGKILL between the save's system calls.
  anyarch "SaveKill\\..*"
  # A deleted file never reaches a loader: the open fails on the host's kernel,
  # the path MissingFile and OptionalFilesMayBeMissing take on every lane.
  anyarch "EveryFile/DataFileMatrix\\..*_deleted"
  replay "(ReplayGames|ReplayFile)\\..*"
  savefile "(SaveFileTest|SaveInt|SaveFile|HostileSave)\\..*"
  pixels "(BlendBox|BackdropTest|Drawn|Pictures|GameFont|TextPlacement|Dialogs|Screens|ChallengeGrid|MenuFlow)\\..*")
foreach(test IN LISTS troka_tests_TESTS)
  set(rest ${troka_label_tests})
  while(rest)
    list(POP_FRONT rest label pattern)
    if(test MATCHES "^(${pattern})$")
      set_tests_properties(${test} PROPERTIES LABELS ${label})
      break()
    endif()
  endwhile()
endforeach()
