package apdutest.bridge;

/** What both libraries do alike, through libCorvexJ6CF over javax.smartcardio cards. */
class CorvexJ6CFTest extends SharedBehaviour {
    @Override
    Deliverable corvex() {
        return Deliverable.CORVEX_J6CF;
    }
}
