package apdutest.bridge;

/** What both libraries do alike, through libCorvex over OpenCard Framework card services. */
class CorvexTest extends SharedBehaviour {
    @Override
    Deliverable corvex() {
        return Deliverable.CORVEX;
    }
}
