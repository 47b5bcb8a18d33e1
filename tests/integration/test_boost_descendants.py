"""What a held-back application starts during a boost: a grandchild the boost changed (a
background helper, calmed) and one that only inherited the change are both put back when
the program is killed and started again."""
import os
import shutil
import subprocess
import unittest

import procinfo
from harness import BUSY_COPIES, unavailable, wait_for
from pidns import children
from test_boost import UNPRIVILEGED, BoostFixture

# A busy background application written as a shell loop. Once GO1 exists it starts a
# background helper as a grandchild, through an idle child; once GO2 exists, an idle
# grandchild (it waits on a fifo), through an idle child.
FAMILY = """
dir=$1
helper=$2
while :; do
  if [ -z "$one" ] && [ -e "$dir/GO1" ]; then one=1; ( ( exec "$helper" 600 ) & wait ) & fi
  if [ -z "$two" ] && [ -e "$dir/GO2" ]; then two=1; ( ( read x < "$dir/fifo" ) & wait ) & fi
done
"""


class DescendantsMixin:
    def descendants_test(self):
        shell = shutil.which("dash") or shutil.which("sh")
        shutil.copy2(shell, os.path.join(self.bin, "qvfamilyapp"))
        script = os.path.join(self.profile.root, "family.sh")
        with open(script, "w") as f:
            f.write(FAMILY)
        os.chmod(script, 0o644)
        os.chmod(self.profile.root, 0o755)
        trigger = os.path.join(self.profile.root, "trigger")
        os.makedirs(trigger)
        os.mkfifo(os.path.join(trigger, "fifo"), 0o666)
        os.chmod(trigger, 0o777)

        self.spawn("qvtargetapp", BUSY_COPIES)
        self.start_program()
        self.assertTrue(wait_for(lambda: self.program.state()["boost"]["active"], 30),
                        "the boost did not start")
        uid = self.app_uid if self.app_uid is not None else self.uid
        family = self.profile.spawn([os.path.join(self.bin, "qvfamilyapp"), script, trigger,
                                     os.path.join(self.bin, "dropbox")],
                                    uid=uid, stdout=subprocess.DEVNULL)
        self.children.append(family)
        self.assertTrue(wait_for(lambda: procinfo.policy(family.pid) == os.SCHED_BATCH, 12),
                        "the busy background app was not held back")
        held = procinfo.scheduling(family.pid)

        # A helper started during the boost as a grandchild: it inherits the change, and the
        # next pass calms it, writing it down first.
        open(os.path.join(trigger, "GO1"), "w").close()
        self.assertTrue(wait_for(lambda: len(children(family.pid)) == 1), "no child started")
        helper_parent = children(family.pid)[0]
        self.assertTrue(wait_for(lambda: len(children(helper_parent)) == 1), "no grandchild started")
        helper = children(helper_parent)[0]
        journal = os.path.join(self.profile.runtime, "quorvane", "changes")
        inner = self.profile.namespace.inner_pid(helper) \
            if self.profile.namespace.active else helper

        def recorded():
            try:
                with open(journal) as f:
                    return any(line.split()[:2] == ["p", str(inner)] for line in f)
            except OSError:
                return False
        self.assertTrue(wait_for(recorded, 15), "the helper was not calmed")

        # An idle grandchild: never changed by the boost, it only inherited the change.
        open(os.path.join(trigger, "GO2"), "w").close()
        self.assertTrue(wait_for(lambda: len(children(family.pid)) == 2), "no second child")
        idle_child = [c for c in children(family.pid) if c != helper_parent][0]
        self.assertTrue(wait_for(lambda: len(children(idle_child)) == 1), "no idle grandchild")
        idle_grandchild = children(idle_child)[0]
        for pid in (helper_parent, idle_child, idle_grandchild):
            self.assertEqual(procinfo.scheduling(pid), held, f"pid {pid} did not inherit the change")

        self.kill_and_start_again()
        for pid, what in ((family.pid, "held-back app"), (helper_parent, "its idle child"),
                          (helper, "its calmed grandchild"),
                          (idle_child, "its second child"),
                          (idle_grandchild, "its grandchild that only inherited")):
            s = procinfo.scheduling(pid)
            self.assertEqual(s["nice"], 0, what)
            self.assertEqual(s["policy"], os.SCHED_OTHER, what)
            self.assertEqual(s["io"][0], procinfo.IOPRIO_CLASS_NONE, what)


class DescendantsAsRootTest(DescendantsMixin, BoostFixture):
    app_uid = UNPRIVILEGED

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            unavailable("raising a priority needs root here")

    def test_a_kill_puts_back_what_the_held_back_app_started(self):
        self.descendants_test()


class DescendantsAsUserTest(DescendantsMixin, BoostFixture):
    uid = UNPRIVILEGED

    def test_a_kill_puts_back_what_the_held_back_app_started(self):
        self.descendants_test()


if __name__ == "__main__":
    unittest.main()
