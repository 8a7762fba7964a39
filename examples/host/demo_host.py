"""A short host of the admin library: it logs in to the demo's stand-ins and works with the jobs.

    demo_host.py LIBRARY MESSAGES HOST_JSON

LIBRARY is libzedavudav.so, MESSAGES the folder of the generated *_pb2.py files and HOST_JSON the
file in which the stand-ins (demo_servers) say what a host passes to the library. It ends with
status 0 when every step worked, and 1 at the first that did not.
"""

import json
import os
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

if len(sys.argv) != 4:
    sys.exit(__doc__)
LIBRARY, MESSAGES, HOST_JSON = sys.argv[1:]
sys.path.insert(0, MESSAGES)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from zedavudav_host import Library, LibraryError  # noqa: E402

import db_pb2  # noqa: E402
import zedavudav_grpc_pb2 as svc  # noqa: E402

JOBS_PAGE = svc.SilviCultureJobs
PLANTING = svc.JobType(subCollection="UMPPlantingGeom", short="PL", name="Planting")
SHOWN_COLUMNS = ["Ordrenr", "Kallenavn", "Skogeier", "Tiltakstype", "Status ordre", "Kommune",
                 "Entrep org navn"]
SEARCHES = ["sæther", "åslia | ørnberget", '"øvre holt" & !ungskogpleie']


class DemoFailed(Exception):
    pass


def say(text=""):
    print(text, flush=True)


def wait_for(what, seconds, attempt, every=0.5):
    """Calls `attempt` until it answers something other than None, for at most `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        answer = attempt()
        if answer is not None:
            return answer
        if time.monotonic() > deadline:
            raise DemoFailed(f"gave up waiting for {what} after {seconds} s")
        time.sleep(every)


class Control:
    """The stand-ins' own endpoint: what a person would read in the SMS or on the server."""

    def __init__(self, url):
        self.url = url

    def get(self, path):
        try:
            with urllib.request.urlopen(self.url + path, timeout=10) as answer:
                return answer.read().decode()
        except urllib.error.HTTPError as error:
            if error.code == 404:
                return None
            raise

    def post(self, path):
        request = urllib.request.Request(self.url + path, method="POST")
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read())

    def code(self, phone):
        return int(self.get("/code/" + urllib.parse.quote(phone, safe="")))

    def attribute(self, collection, global_id, name):
        return json.loads(self.get(f"/attribute/{collection}/{global_id}/{name}"))


class Events:
    """The library's events, taken off its queue on this thread."""

    def __init__(self, library):
        self.queue = library.events

    def take(self, seconds):
        try:
            return self.queue.get(timeout=seconds)
        except Exception:  # queue.Empty
            return None

    def until(self, what, seconds, matches, show=None):
        """Takes events until one matches; shows each with `show` on the way."""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            event = self.take(left)
            if event is None:
                break
            if show:
                show(event)
            if matches(event):
                return event
        raise DemoFailed(f"no event for {what} within {seconds} s")


class Table:
    """A TableResponse with its columns by label."""

    def __init__(self, response):
        self.response = response
        self.columns = {header.label: header.index for header in response.headers}

    def text(self, row, label):
        index = self.columns.get(label)
        for cell in row.cells:
            if cell.index == index:
                return cell.pretty
        return ""

    def show(self, rows=8, labels=SHOWN_COLUMNS):
        labels = [label for label in labels if label in self.columns]
        shown = [[self.text(row, label) for label in labels] for row in self.response.rows[:rows]]
        widths = [max([len(label)] + [len(line[i]) for line in shown]) for i, label in
                  enumerate(labels)]
        widths = [min(width, 30) for width in widths]
        for line in [labels] + shown:
            cells = (text[:width].ljust(width) for text, width in zip(line, widths))
            say(("  " + "  ".join(cells)).rstrip())
        if len(self.response.rows) > rows:
            say(f"  ... and {len(self.response.rows) - rows} rows more")


def show_event(event):
    kind = event.WhichOneof("value")
    if kind == "syncCollectionUpdate":
        update = event.syncCollectionUpdate
        say(f"  event: {update.collectionName} has {update.numUpdates} new or changed and "
            f"{update.numDeletes} deleted features")
    elif kind == "mapGraphics":
        say(f"  event: {len(event.mapGraphics.graphics)} graphics for the map")
    else:
        say(f"  event: {kind}")


def log_in(library, control, setup):
    phone = setup["phone"]
    asked = library.call("RequestActivationCode",
                         db_pb2.RequestActivationRequest(phoneNumber=phone),
                         db_pb2.RequestActivationResponse)
    if not asked.success:
        raise DemoFailed(f"no code was sent: {asked}")
    code = control.code(phone)
    say(f"The code sent to {phone} by SMS is {code}.")
    logged_in = library.call("ValidateActivationCode",
                             db_pb2.ValidateActivationRequest(phoneNumber=phone, code=code),
                             db_pb2.ValidateActivationResponse)
    if not logged_in.success:
        raise DemoFailed(f"the login failed: {logged_in}")
    user = library.call("GetUser", reply=svc.User)
    say(f"Logged in as {user.firstName} {user.lastName} <{user.email}>.")


def choose_organisation(library, setup):
    organisations = library.call("GetZedaVudavOrganisations", reply=db_pb2.PBOrganizations)
    say("The organisations that may use the admin app:")
    for organisation in organisations.organizations:
        say(f"  {organisation.orgNum}  {organisation.name}")
    chosen = next(o for o in organisations.organizations if o.orgNum == setup["orgNum"])
    answer = library.call(
        "SetCurrentZedaVudavOrganisation",
        svc.SetCurrentZedaVudavOrganisationRequest(orgNum=chosen.orgNum, orgName=chosen.name),
        svc.EmptyResponse)
    if answer.HasField("alert"):
        raise DemoFailed(f"the organisation was refused: {answer.alert.message}")
    current = library.call("GetCurrentZedaVudavOrganisation", reply=db_pb2.PBOrganization)
    say(f"Chose {current.name} ({current.orgNum}).")


def get_table(library, **request):
    return Table(library.call("GetTable", svc.TableRequest(pageType=JOBS_PAGE, **request),
                              svc.TableResponse))


def search(library, query):
    """The search's answer, once the index that the first search starts has been built."""
    def ready():
        table = get_table(library, searchQuery=query)
        return table if table.response.searchIndexStatus.ready else None
    return wait_for("the search index", 60, ready)


def set_priority(library, control, events, table, contractor):
    """Puts three of the contractor's plantings first."""
    plantings = [row for row in table.response.rows
                 if row.jobId.subCollection == PLANTING.subCollection]
    theirs = [row for row in plantings
              if table.text(row, "Entrep org navn").endswith(f"({contractor})")]
    rows = (theirs or plantings)[:3]
    if not rows:
        raise DemoFailed("the jobs table has no plantings")
    jobs = [row.jobId for row in rows]
    library.call("EnableMapPrio", svc.EnableMapPrioRequest(enabled=True, jobs=jobs),
                 svc.EmptyResponse)
    library.call("SetPrio", svc.SetPrioRequest(orgNum=contractor, jobs=jobs, jobType=PLANTING),
                 svc.SetPrioResponse)
    name = table.text(rows[0], "Entrep org navn") if theirs else contractor
    say(f"Put these plantings first for {name}:")
    for number, row in enumerate(rows, 1):
        say(f"  {number}. {table.text(row, 'Kallenavn')} ({table.text(row, 'Skogeier')})")
    events.until("the priority numbers on the map", 30,
                 lambda e: e.WhichOneof("value") == "mapGraphics" and e.mapGraphics.graphics,
                 show_event)
    listed = library.call("GetPrio", svc.GetPrioRequest(orgNum=contractor, jobType=PLANTING),
                          svc.GetPrioResponse)
    say(f"GetPrio lists the contractor's {len(listed.jobs)} plantings, those three first.")
    if [job.globalId for job in listed.jobs[:len(jobs)]] != [job.globalId for job in jobs]:
        raise DemoFailed("the priority list does not begin with the chosen jobs")

    stored = wait_for("the priority list on the server", 60, lambda: control.attribute(
        "UMSKOrgConfig", contractor, "_orderPrio" + PLANTING.short))
    order = [job["globalId"] for job in json.loads(stored)]
    if order[:len(jobs)] != [job.globalId for job in jobs]:
        raise DemoFailed(f"the server has another order: {stored}")
    say(f"The sync server has the stored order: {len(order)} jobs.")


def change_on_the_server(library, control, events):
    since = time.time() - 1
    change = control.post("/change")
    say(f"On the server, {change['job']} changed its {change['attribute']} from "
        f"\"{change['before']}\" to \"{change['after']}\".")

    def arrived(event):
        update = event.syncCollectionUpdate
        return (event.WhichOneof("value") == "syncCollectionUpdate"
                and update.collectionName == change["collection"]
                and change["globalId"] in update.updatedIds)
    events.until("the change", 60, arrived, show_event)
    table = get_table(library, sinceUnixSeconds=since)
    rows = [row for row in table.response.rows if row.jobId.globalId == change["globalId"]]
    if not rows or table.text(rows[0], "Status ordre") != change["after"]:
        raise DemoFailed("the jobs table does not show the change")
    say(f"Changed since {time.strftime('%H:%M:%S', time.localtime(since))}:")
    table.show()


def run(library, setup, log_file):
    control = Control(setup["controlUrl"])
    events = Events(library)
    log_lock = threading.Lock()

    def log(level, message):
        with log_lock:
            log_file.write(f"{level} {message}\n")

    library.start(setup["dataFolder"], config_server=setup["configServer"],
                  is_test_build=setup["isTestBuild"], app_version="demo", on_log=log)
    build = library.call("GetDevavuzBuild", reply=db_pb2.PBInteger).value
    logged_in = library.call("IsLoggedIn", reply=svc.EmptyResponse).success
    say(f"Started library build {build}; logged in: {'yes' if logged_in else 'no'}.")

    log_in(library, control, setup)
    say("The first sync:")
    events.until("the end of the first login", 120,
                 lambda e: e.WhichOneof("value") == "loggedInCallback", show_event)
    choose_organisation(library, setup)
    while (event := events.take(1.0)) is not None:
        show_event(event)

    table = get_table(library)
    jobs = {row.jobId.globalId for row in table.response.rows}
    say(f"The jobs table has {len(table.response.rows)} rows, one for each measure of the "
        f"{len(jobs)} jobs, in {len(table.columns)} columns:")
    table.show()

    for query in SEARCHES:
        found = search(library, query)
        say(f"Search {query}: {len(found.response.rows)} rows")
        found.show(rows=3, labels=["Kallenavn", "Skogeier", "Tiltakstype", "Kommune"])

    set_priority(library, control, events, table, setup["contractor"])
    change_on_the_server(library, control, events)


def main():
    with open(HOST_JSON, encoding="utf-8") as file:
        setup = json.load(file)
    for name, value in setup["environment"].items():
        os.environ[name] = value

    log_path = os.path.join(os.path.dirname(HOST_JSON), "library.log")
    # Open to the end: the library's threads may log at any time.
    log_file = open(log_path, "w", encoding="utf-8", buffering=1)  # noqa: SIM115
    library = Library(LIBRARY)
    try:
        run(library, setup, log_file)
        say("Done.")
        status = 0
    except (DemoFailed, LibraryError) as failure:
        say(f"FAILED: {failure} (the library's log is {log_path})")
        status = 1
    log_file.flush()
    sys.stdout.flush()
    # The library has no stop call and its threads go on to the end: exit without tearing down the
    # interpreter, whose callbacks they may still call.
    os._exit(status)


if __name__ == "__main__":
    main()
