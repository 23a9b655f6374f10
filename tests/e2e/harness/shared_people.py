"""Brings Alice and Bob together on ordinary desktops once for a whole run
of the suite, into the folder given: the scenarios that start from them
(`ConversationScenario.people_made_once`) then start from copies of what it
holds. CTest runs it before those scenarios (`e2e_people`) and removes the
folder after them."""

import os
import shutil
import sys

from harness.conversation import make_people, made_on
from harness.scenario import keep_try_before


def main(folder):
    # What an earlier run left (another build's people, or a run stopped
    # half-way) is never met again.
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    artifacts = os.environ["VELMORA_E2E_ARTIFACTS"]
    keep_try_before(artifacts)
    try:
        make_people(folder, made_on({}, {}), artifacts)
    except BaseException:
        shutil.rmtree(folder, ignore_errors=True)
        raise
    print(f"Alice and Bob brought together in {folder}")


if __name__ == "__main__":
    main(sys.argv[1])
